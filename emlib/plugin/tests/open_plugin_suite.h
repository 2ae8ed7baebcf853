// A suite whose cases start with the library started and its plug-in
// camera open on a fresh simulated plug-in.
#pragma once

#include <gtest/gtest.h>

#include "emlib/plugin/tests/plugin_host.h"
#include "sim/emplugin/fake_plugin.h"

namespace orva::emlib::testing {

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
