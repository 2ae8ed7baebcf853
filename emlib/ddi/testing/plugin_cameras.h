// Test seam of the device layer: camera blocks of a nonzero driver type added
// after each enumeration, as a camera served by the controller-manager
// plug-in would appear. Linked into test programs only.
#pragma once

#include <string>
#include <vector>

#include "emlib/cvemcam.h"

namespace orva::emlib::testing {

struct PluginCamera {
    std::string name;
    u16 driverType = 1;
};

// Adds the given cameras after every enumeration while it lives.
class ScopedPluginCameras {
public:
    explicit ScopedPluginCameras(std::vector<PluginCamera> cameras);
    ~ScopedPluginCameras();
    ScopedPluginCameras(const ScopedPluginCameras&) = delete;
    ScopedPluginCameras& operator=(const ScopedPluginCameras&) = delete;
};

}  // namespace orva::emlib::testing
