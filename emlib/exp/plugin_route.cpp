// Until the plug-in acquisition path exists, every exposure function of a
// plug-in camera fails with the bad-controller code.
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
rs_bool GetDriverBuffer(i16, void**, u32*) { return NotServed(); }
rs_bool Unravel(i16, u16, void*, u16, rgn_type*, u16**) { return NotServed(); }

}  // namespace orva::emlib::exp::plugin
