// Where the exposure functions send cameras served by the controller
// plug-in. The plug-in acquisition path replaces these with its own.
#pragma once

#include "emlib/cvemcam.h"

namespace orva::emlib::exp::plugin {

rs_bool SetupSeq(i16 hcam, u16 exp_total, u16 rgn_total, rgn_type* rgn_array, i16 exp_mode,
                 u32 exposure_time, u32* stream_size);
rs_bool StartSeq(i16 hcam, void* pixel_stream);
rs_bool CheckStatus(i16 hcam, i16* status, u32* bytes_arrived);
rs_bool CheckProgress(i16 hcam, i16* status, u32* bytes_done);
rs_bool FinishSeq(i16 hcam, void* pixel_stream, i16 hbuf);
rs_bool Abort(i16 hcam, i16 ccs_mode);
rs_bool GetDriverBuffer(i16 hcam, void** buffer, u32* size);
rs_bool Unravel(i16 hcam, u16 selector, void* pixel_stream, u16 rgn_total, rgn_type* rgn_array,
                u16** out);

}  // namespace orva::emlib::exp::plugin
