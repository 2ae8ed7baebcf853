// Where the continuous-acquisition functions send cameras served by the
// controller plug-in. The plug-in acquisition path replaces these with its own.
#pragma once

#include "emlib/cvemcam.h"

namespace orva::emlib::exp::plugin {

rs_bool SetupCont(i16 hcam, u16 rgn_total, rgn_type* rgn_array, i16 exp_mode, u32 exposure_time,
                  u32* frame_size, i16 buffer_mode);
rs_bool StartCont(i16 hcam, void* buffer, u32 size);
rs_bool CheckContStatus(i16 hcam, i16* status, u32* bytes, u32* buffer_count);
rs_bool GetLatestFrame(i16 hcam, void** frame);
rs_bool GetOldestFrame(i16 hcam, void** frame);
rs_bool UnlockOldestFrame(i16 hcam);
rs_bool StopCont(i16 hcam, i16 ccs_mode);
rs_bool SetContMode(i16 hcam, i16 mode);

}  // namespace orva::emlib::exp::plugin
