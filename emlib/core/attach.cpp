// The deliverable's load and unload: the device layer's process attach and
// detach, with this layer's hooks installed first.
//
// The detach runs once, at whichever comes first: the library's unload
// (dlclose), or process exit. At exit the C++ runtime destroys the library's
// objects before the loader runs its destructors, so the detach is also
// registered with the exit handlers after the first start and the first camera
// open; handlers run in reverse order of registration, so it runs while the
// objects the start and the open created are still alive. By then the exiting thread's own
// thread-local objects are gone, and the kernel stand-in keeps per-thread
// state in them, so the exit-time detach runs on a thread of its own.
#include <atomic>
#include <cstdlib>
#include <thread>

#include "emlib/core/core_internal.h"
#include "emlib/ddi/ddi_internal.h"
#include "platform/bus1394/default_bus.h"

namespace {

std::atomic<bool> gDetached{false};
std::atomic<bool> gRegisteredAfterStart{false};
std::atomic<bool> gRegisteredAfterOpen{false};

// Boots the process's simulated system (ORVA_SIM_CONFIG or the built-in
// default) with its EM cameras, once.
void StartDefaultSystem() { (void)orva::bus1394::DefaultBus(0); }

void DetachOnce() {
    if (!gDetached.exchange(true)) orva::emlib::ProcessDetach();
}

void DetachAtExit() {
    if (gDetached.load()) return;
    std::thread(&DetachOnce).join();
}

// Registers the exit-time detach after the first start and after the first
// open, so that it runs before the objects either of them created go.
void RegisterExitDetach(bool opened) {
    std::atomic<bool>& registered = opened ? gRegisteredAfterOpen : gRegisteredAfterStart;
    if (!registered.exchange(true)) std::atexit(&DetachAtExit);
}

__attribute__((constructor)) void AttachLibrary() {
    orva::emlib::core::InstallDeviceLayerHooks();
    orva::emlib::core::SetBeforeEnumeration(&StartDefaultSystem);
    orva::emlib::core::SetAfterStartOrOpen(&RegisterExitDetach);
    orva::emlib::ProcessAttach();
}

__attribute__((destructor)) void DetachLibrary() { DetachOnce(); }

}  // namespace
