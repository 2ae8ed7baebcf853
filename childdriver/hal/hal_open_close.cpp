// HAL_Open and HAL_Close: the driver switcher around the driver's load and
// release.
#include "childdriver/hal/hal.h"
#include "childdriver/hal/hal_diagnostics.h"
#include "childdriver/hal/hal_state.h"
#include "childdriver/hal/hal_switcher.h"
#include "childdriver/hal/hal_transport.h"
#include "platform/shm/cameras_in_use.h"

namespace {

// Whether any process holds a camera. A table that cannot be opened tells
// nothing, and moving the controllers away under another process's camera
// would break it, so that counts as in use.
bool AnyCameraInUse() {
    orva::shm::CamerasInUseTable table;
    if (!table.Open()) {
        hal::Diagnostic("HAL_Close: the table of cameras in use cannot be opened; no unload");
        return true;
    }
    return table.CountInUse() != 0;
}

bool UnloadAllowed() {
    return hal::LastCameraFlag() && !AnyCameraInUse() && !hal::DriverModeKeepsFireApi();
}

}  // namespace

void HAL_Open(void) { hal::RunSwitcher(hal::SwitchDirection::Load); }

void HAL_Close(void) {
    for (std::uint32_t word = 0; word < hal::kTransportCount; ++word) {
        if (hal::Transport* t = hal::TransportFor(word)) t->Terminate();
    }
    if (UnloadAllowed()) hal::RunSwitcher(hal::SwitchDirection::Unload);
}
