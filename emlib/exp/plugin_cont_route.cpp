// Until the plug-in acquisition path exists, every continuous-acquisition
// function of a plug-in camera fails with the bad-controller code.
#include "emlib/exp/plugin_cont_route.h"
#include "emlib/core/core_internal.h"

namespace orva::emlib::exp::plugin {
namespace {
rs_bool NoController() {
    core::SetError(C3_BAD_CONTROLLER);
    return 0;
}
}  // namespace

rs_bool SetupCont(i16, u16, rgn_type*, i16, u32, u32*, i16) { return NoController(); }
rs_bool StartCont(i16, void*, u32) { return NoController(); }
rs_bool CheckContStatus(i16, i16*, u32*, u32*) { return NoController(); }
rs_bool GetLatestFrame(i16, void**) { return NoController(); }
rs_bool GetOldestFrame(i16, void**) { return NoController(); }
rs_bool UnlockOldestFrame(i16) { return NoController(); }
rs_bool StopCont(i16, i16) { return NoController(); }
rs_bool SetContMode(i16, i16) { return NoController(); }

}  // namespace orva::emlib::exp::plugin
