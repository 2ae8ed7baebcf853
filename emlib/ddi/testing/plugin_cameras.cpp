/*
 * Puts extra camera blocks into the device layer's table: the constructor stores a list in static
 * storage and registers AddBlocks to run after enumeration, and the destructor unregisters it
 * before clearing the list.
 */
#include "emlib/ddi/testing/plugin_cameras.h"

#include <cstring>

#include "emlib/ddi/ddi_internal.h"

namespace orva::emlib::testing {
namespace {

std::vector<PluginCamera>& Added() {
    static std::vector<PluginCamera> cameras;
    return cameras;
}

void AddBlocks(DdiObject& ddi) {
    for (const PluginCamera& camera : Added()) {
        // Cameras beyond kMaxCameras are dropped, which bounds the index below.
        if (ddi.totalCameras >= static_cast<u32>(kMaxCameras)) return;
        DriverControlBlock& block = ddi.Cam[ddi.totalCameras++];
        block.nState = kClosed;
        std::memset(block.name, 0, sizeof block.name);
        // Copying one byte less into the zeroed array keeps a truncated name terminated.
        std::strncpy(block.name, camera.name.c_str(), sizeof block.name - 1);
        block.driver_name[0] = '\0';
        block.device_path[0] = '\0';
        block.handle = devio::kInvalidHandle;
        block.driver_type = camera.driverType;
    }
}

}  // namespace

ScopedPluginCameras::ScopedPluginCameras(std::vector<PluginCamera> cameras) {
    Added() = std::move(cameras);
    SetAfterEnumeration(&AddBlocks);
}

ScopedPluginCameras::~ScopedPluginCameras() {
    SetAfterEnumeration(nullptr);
    Added().clear();
}

}  // namespace orva::emlib::testing
