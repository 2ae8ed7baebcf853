// Fixture of the API's end-to-end tests: the FireAPI set-up of simulated
// cameras listed by the driver's own bus enumeration, a debug log whose
// messages are captured, and the driver loaded; released after every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "childdriver/api/api_state.h"
#include "childdriver/camera/cv_camera.h"
#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/hal/tests/fireapi_test_bus.h"
#include "childdriver/orva_api.h"
#include "platform/debug_output/debug_output.h"
#include "platform/registry/registry.h"
#include "platform/sys/known_folders.h"
#include "sim/orvacam/setup.h"

namespace CV::testing {

class ApiSimTest : public hal::testing::FireApiBusTest {
protected:
    void SetUp() override {
        FireApiBusTest::SetUp();
        SetUpDriver();
    }
    // Loads the driver with the log switches on.
    void SetUpDriver() {
        CvCamera::SetEnumerator(nullptr);
        orva::reg::Key key;
        ASSERT_EQ(
            orva::reg::Key::Create(orva::reg::Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva", key),
            orva::reg::Status::Ok);
        for (const std::string& name : logSwitches) key.SetDword(name, 1);
        ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);
    }
    void TearDown() override {
        Orva_ReleaseDriver();
        CvCamera::SetEnumerator(nullptr);
    }

    // Takes the set-up's cameras off the buses, attaches the described camera
    // alone (adapter 1, node 10), lists it and opens it.
    void OpenAlone(const orva::sim::orvacam::CameraDescription& description, Orva_Handle& handle,
                   CorvantaFWCamera*& camera) {
        for (const orva::sim::fw1394::NodeNumber n : {0, 3}) bus0->Detach(n);
        for (const orva::sim::fw1394::NodeNumber n : {2, 5}) bus1->Detach(n);
        alone = orva::sim::orvacam::AttachCamera(*bus1, 10, description);
        ASSERT_NE(alone, nullptr);
        Orva_CamListItem items[10];
        uint32_t count = 10;
        ASSERT_EQ(Orva_ListCameras(items, &count), cverrSuccess);
        ASSERT_EQ(count, 1u);
        ASSERT_EQ(Orva_OpenCamera(0, &handle), cverrSuccess);
        camera = dynamic_cast<CorvantaFWCamera*>(CameraOf(handle).get());
        ASSERT_NE(camera, nullptr);
    }

    bool Logged(std::string_view text) const {
        for (const auto& m : capture.Messages()) {
            if (m.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // The debug log's switches turned on when the driver loads.
    std::vector<std::string> logSwitches{"outputEnabled"};
    orva::sys::ScopedKnownFolder folder{dir.path().string()};  // no driver switcher there
    orva::dbgout::ScopedCapture capture;
    // The camera OpenAlone attached.
    std::shared_ptr<orva::sim::orvacam::Camera> alone;
};

}  // namespace CV::testing
