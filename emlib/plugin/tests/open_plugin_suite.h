// A suite whose cases start with the library started and its plug-in
// camera open on a fresh simulated plug-in.
#pragma once

#include <gtest/gtest.h>

#include "emlib/plugin/plugin_internal.h"
#include "emlib/plugin/tests/plugin_host.h"
#include "sim/emplugin/fake_plugin.h"

namespace orva::emlib::testing {

// Describes a parameter number of the simulated plug-in's controllers.
inline void DescribeParam(u32 number, u32 type, double current, u32 count = 1,
                          u32 access = ACCESS_READ_WRITE, double min = 0, double max = 0,
                          double increment = 0) {
    plugin::ControllerParamInfo info{};
    info.count = count;
    info.type = type;
    info.min = min;
    info.max = max;
    info.current = current;
    info.increment = increment;
    info.access = access;
    RowanixFake_Describe(number, &info);
}

class OpenPluginSuite : public ::testing::Test {
protected:
    void SetUp() override {
        RowanixFake_Reset();
        ASSERT_EQ(pl_kelbo_init(), 1);
        char name[] = "Plug-in camera";
        i16 hcam = -1;
        pl_cam_open(name, &hcam, OPEN_EXCLUSIVE);
        ASSERT_EQ(hcam, kCam);
        ASSERT_NE(core::Entry(kCam).controller, nullptr);
    }
    void TearDown() override { RowanixFake_Reset(); }

    static constexpr i16 kCam = PluginHost::kPlugin;
    PluginHost plugin;
};

}  // namespace orva::emlib::testing
