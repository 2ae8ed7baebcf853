// The host of the plug-in suites: the public layer's host with camera blocks
// of a nonzero driver type added after the simulated EM cameras.
#pragma once

#include <string>
#include <vector>

#include "emlib/core/tests/core_host.h"
#include "emlib/ddi/testing/plugin_cameras.h"

namespace orva::emlib::testing {

// One native simulated camera (index 0) and the given plug-in cameras after it.
class PluginHost {
public:
    explicit PluginHost(std::vector<PluginCamera> plugins = {{"Plug-in camera", 1}})
        : added_(std::move(plugins)) {}

    // The table index of the first plug-in camera.
    static constexpr i16 kPlugin = 1;
    static constexpr i16 kNative = 0;

    CoreHost host;

private:
    ScopedPluginCameras added_;
};

}  // namespace orva::emlib::testing
