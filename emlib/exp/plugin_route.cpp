// Where the exposure functions of a plug-in camera go: the unravel to the
// plug-in's, the driver buffer refused; until the rest of the plug-in
// acquisition path exists, the other exposure functions fail with the
// bad-controller code.
#include "emlib/exp/plugin_route.h"
#include "emlib/core/core_internal.h"

namespace orva::emlib::exp::plugin {
namespace {
rs_bool NotServed() {
    core::SetError(C3_BAD_CONTROLLER);
    return 0;
}
}  // namespace

rs_bool SetupSeq(i16, u16, u16, rgn_type*, i16, u32, u32*) { return NotServed(); }
rs_bool StartSeq(i16, void*) { return NotServed(); }
rs_bool CheckStatus(i16, i16*, u32*) { return NotServed(); }
rs_bool CheckProgress(i16, i16*, u32*) { return NotServed(); }
rs_bool FinishSeq(i16, void*, i16) { return NotServed(); }
rs_bool Abort(i16, i16) { return NotServed(); }
// The plug-in has no driver-buffer export among those the library looks up,
// so a plug-in camera never has a driver buffer to hand out.
rs_bool GetDriverBuffer(i16, void**, u32*) {
    constexpr u16 kBufferNotReturned = 3032;
    core::SetError(kBufferNotReturned);
    return 0;
}
rs_bool Unravel(i16 hcam, u16 selector, void* pixel_stream, u16 rgn_total, rgn_type* rgn_array,
                u16** out) {
    return pi_exp_unravel(hcam, selector, pixel_stream, rgn_total, rgn_array, out);
}

}  // namespace orva::emlib::exp::plugin
