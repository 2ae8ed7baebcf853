// Fixture of the API tests: a private registry store with the debug log on
// and its messages captured, a bus of fake cameras, and a driver released
// after every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "childdriver/api/api_state.h"
#include "childdriver/api/tests/fake_camera.h"
#include "childdriver/orva_api.h"
#include "common/testing/temp_dir.h"
#include "platform/debug_output/debug_output.h"
#include "platform/registry/registry.h"
#include "platform/sys/known_folders.h"

namespace CV::testing {

class ApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        orva::reg::Key key;
        ASSERT_EQ(orva::reg::Key::Create(orva::reg::Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva",
                                         key),
                  orva::reg::Status::Ok);
        for (const char* name : {"outputSettings", "outputGetInfo", "outputFrame",
                                 "outputSparseTable", "outputNestedCalls", "outputToFile"}) {
            key.SetDword(name, 0);
        }
        key.SetDword("outputEnabled", 1);
    }
    void TearDown() override { Orva_ReleaseDriver(); }

    // Loads the driver and lists the bus; returns the number of cameras.
    uint32_t LoadAndList() {
        EXPECT_EQ(Orva_LoadDriver(), cverrSuccess);
        return List();
    }
    uint32_t List() {
        Orva_CamListItem items[10] = {};
        uint32_t count = 10;
        EXPECT_EQ(Orva_ListCameras(items, &count), cverrSuccess);
        return count;
    }
    Orva_Handle Open(uint32_t id) {
        Orva_Handle h = 0;
        EXPECT_EQ(Orva_OpenCamera(id, &h), cverrSuccess);
        return h;
    }
    // The handle of the camera at position id of the API's list.
    static Orva_Handle HandleOfListed(uint32_t id) { return HandleOf(*Api().cameras.at(id)); }

    bool Logged(std::string_view text) const {
        for (const auto& m : capture.Messages()) {
            if (m.find(text) != std::string::npos) return true;
        }
        return false;
    }

    orva::testing::TempDir dir;
    orva::reg::ScopedStore store{dir.File("registry.reg")};
    // No driver switcher is installed under the test's own folder.
    orva::sys::ScopedKnownFolder folder{dir.path().string()};
    orva::dbgout::ScopedCapture capture;
    FakeBus bus;
};

}  // namespace CV::testing
