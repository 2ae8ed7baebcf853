// A plug-in beside this program that lacks the manager's create export: a
// start with a plug-in camera fails; without one the start does not look.
#include <gtest/gtest.h>

#include "emlib/plugin/tests/plugin_host.h"

namespace orva::emlib::testing {
namespace {

const auto& kSpace = TestNamespace();

TEST(PluginWithoutCreate, StartWithAPluginCameraFails) {
    PluginHost plugin;
    EXPECT_EQ(pl_kelbo_init(), 0);
    EXPECT_EQ(pi_load_controller_manager(), 0);
    // The other exports were found all the same.
    u32 spare = 0;
    void* controller = pi_create_controller(1, 20, &spare);
    EXPECT_NE(controller, nullptr);
    if (controller != nullptr) {
        void* const* table = *static_cast<void* const* const*>(controller);
        reinterpret_cast<void (*)(void*)>(table[5])(controller);
    }
    EXPECT_EQ(pl_kelbo_uninit(), 1);
}

TEST(PluginWithoutCreate, StartWithoutPluginCamerasSucceeds) {
    CoreHost host;
    EXPECT_EQ(pl_kelbo_init(), 1);
    EXPECT_EQ(pl_kelbo_uninit(), 1);
}

}  // namespace
}  // namespace orva::emlib::testing
