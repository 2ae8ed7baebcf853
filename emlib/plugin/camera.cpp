// Opening and closing the cameras the controller-manager plug-in serves:
// their controllers and transfer events.
#include "emlib/core/core_internal.h"
#include "emlib/plugin/plugin_internal.h"

namespace orva::emlib::plugin {
namespace {

// The size the controller factory is given.
constexpr u32 kControllerSize = 20;

rs_bool NoController() {
    core::SetError(C0_BAD_CONTROLLER);
    return 0;
}

// Stops and destroys the camera's controller and forgets it.
void EndController(core::CameraEntry& entry) {
    // The controller must not be null: the callers check that first. It is stopped before it is
    // destroyed, and the cleared pointer makes later calls report a bad controller instead of
    // using a dead one.
    Stop(entry.controller, kStopAll);
    Destroy(entry.controller);
    entry.controller = nullptr;
}

}  // namespace
}  // namespace orva::emlib::plugin

using namespace orva::emlib;
using namespace orva::emlib::plugin;

rs_bool pi_cam_open(char*, i16 hcam) {
    if (!core::KnownCamera(hcam)) return 0;
    core::CameraEntry& entry = core::Entry(hcam);
    u32 spare = 0;
    entry.controller = pi_create_controller(entry.pluginOrdinal, kControllerSize, &spare);
    if (entry.controller == nullptr) {
        core::SetError(C0_CNTRL_CREATE_FAILED);
        return 0;
    }
    // Only this interface kind has transfer events; pi_cam_close makes the same test to delete
    // them.
    if (InterfaceKind(entry.controller) == kInterfaceWithEvents) pi_create_events(hcam);
    return 1;
}

rs_bool pi_cam_close(i16 hcam) {
    if (!core::KnownCamera(hcam)) return 0;
    core::CameraEntry& entry = core::Entry(hcam);
    if (entry.controller == nullptr) return NoController();
    // Has to come before EndController, because the interface kind is read from the live
    // controller.
    if (InterfaceKind(entry.controller) == kInterfaceWithEvents) pi_delete_events(hcam);
    EndController(entry);
    return 1;
}

rs_bool pi_cam_uninit_comm(i16 hcam) {
    if (!core::KnownCamera(hcam)) return 0;
    core::CameraEntry& entry = core::Entry(hcam);
    // A camera that is not open has nothing to end, which counts as success.
    if (entry.openFlag == 0) return 1;
    if (entry.controller == nullptr) return NoController();
    EndController(entry);
    return 1;
}

rs_bool pi_cam_get_controller(i16 hcam, void** controller) {
    if (pl_cam_check(hcam) == 0) return 0;
    const core::CameraEntry& entry = core::Entry(hcam);
    // A camera with a driver type other than 1 is reported as having no controller, even if the
    // pointer is set.
    if (entry.driverType != 1 || entry.controller == nullptr) return NoController();
    if (controller == nullptr) {
        core::SetError(C0_NULL_POINTER);
        return 0;
    }
    *controller = entry.controller;
    return 1;
}
