// Start and stop of the library and its version.
#include <atomic>

#include "emlib/core/core_internal.h"
#include "emlib/ddi/ddi_internal.h"

namespace orva::emlib::core {
namespace {

// Plain process-wide flag: the library takes no lock.
std::atomic<bool> gInitialised{false};

}  // namespace

bool Initialised() { return gInitialised.load(); }
void SetInitialised(bool on) { gInitialised.store(on); }

}  // namespace orva::emlib::core

using namespace orva::emlib::core;

// A second start is refused while the flag is set, even if the first one failed part way;
// pl_kelbo_uninit has to run in between.
rs_bool pl_kelbo_init() {
    SetError(0);
    if (Initialised()) {
        SetError(C2_KELBO_ALREADY_INITED);
        return 0;
    }
    // Set before the steps because pl_kelbo_uninit refuses to run while the flag is clear, and it
    // must be able to tidy up after a failed start.
    SetInitialised(true);
    // A failed step leaves what the earlier ones built for pl_kelbo_uninit.
    using Step = rs_bool (*)();
    static constexpr Step kSteps[] = {pv_init_sys,          pv_init_mem,        pv_init_util,
                                      pv_cam_init_comm,     pv_error_init_rept, pv_cam_init_cfg,
                                      pi_kelbo_load_library};
    // The first failing step ends the start with its own error code still in place, and
    // AfterStartOrOpen is then not reached.
    for (Step step : kSteps)
        if (step() == 0) return 0;
    AfterStartOrOpen(false);
    return 1;
}

rs_bool pl_kelbo_uninit() {
    SetError(0);
    if (!Initialised()) {
        SetError(C2_KELBO_NOT_INITED);
        return 0;
    }
    // Every step runs; the first failure's code is the result's.
    using Step = rs_bool (*)();
    // The reverse of the start order, except that the plug-in library, loaded last, is also
    // unloaded last.
    static constexpr Step kSteps[] = {
        pv_cam_uninit_cfg, pv_error_uninit_rept, pv_cam_uninit_comm,     pv_uninit_util,
        pv_uninit_mem,     pv_uninit_sys,        pi_kelbo_unload_library};
    u16 failure = 0;
    bool failed = false;
    for (Step step : kSteps) {
        // The step is called on the left of the &&, so it runs even after a failure. The code is
        // saved at once because later steps may change it.
        if (step() == 0 && !failed) {
            failed = true;
            failure = static_cast<u16>(ErrorCode());
        }
    }
    // Cleared even when a step failed, so the library can be started again.
    SetInitialised(false);
    if (failed) {
        SetError(failure);
        return 0;
    }
    return 1;
}

rs_bool pl_kelbo_get_ver(u16* version) {
    SetError(0);
    if (version == nullptr) {
        SetError(C0_NULL_POINTER);
        return 0;
    }
    u16 major = 0, minor = 0, build = 0;
    // Packs the parts into one number: 3, 1 and 2 give 768 + 16 + 2 = 786, or 0x312. A minor or
    // build above 15 would carry into the part above it.
    pd_ddi_get_lib_ver(&major, &minor, &build, nullptr);
    *version = static_cast<u16>(major * 256 + minor * 16 + build);
    return 1;
}

namespace orva::emlib::core {
namespace {
bool InitialisedHook() { return Initialised(); }
}  // namespace

// Hands the device layer function pointers for calling up into this layer.
void InstallDeviceLayerHooks() {
    SetRetriesQuery(&pl_dd_get_retries);
    PublicHooks hooks;
    hooks.initialised = &InitialisedHook;
    hooks.camClose = &pl_cam_close;
    hooks.uninit = &pl_kelbo_uninit;
    SetPublicHooks(hooks);
}

}  // namespace orva::emlib::core
