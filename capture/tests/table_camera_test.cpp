// Open-time rules against table cameras that the fake EM child serves through
// the real layer: the EM camera (type 17), readout speeds the camera offers
// or keeps, and information queries that fail.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "capture/camera_error.h"
#include "capture/tests/session_fixture.h"
#include "capture/tests/table_cameras.h"
#include "sim/fakechild/fake_camera_control.h"

namespace orva::capture::testing {
namespace {

using fakechild::CameraState;
using fakechild::TableCamera;
using fakechild::TableParam;

class TableCameraTest : public SessionTest {
protected:
    // Serves cameras from the fake EM child, beside no FireWire camera.
    void Serve(std::initializer_list<TableCamera> cameras) {
        CameraState& state = FakeState();
        // The state is filled before UseCameras builds the manager that loads the driver. Clearing
        // it also removes a failure set by FailCall, so FailCall has to follow Serve. A test that
        // serves repeatedly closes its sessions first, because the earlier manager still exists at
        // this point.
        state = CameraState{};
        for (const TableCamera& c : cameras) state.cameras[state.cameraCount++] = c;
        UseCameras({});
    }
    void FailCall(const char* call, std::uint32_t key, Orva_Err code) {
        CameraState& state = FakeState();
        // Copies at most size - 1 characters, so the final zero left by Serve's reset survives.
        // strncpy pads with zeros, so an empty name wipes the previous one completely.
        std::strncpy(state.failCall, call, sizeof state.failCall - 1);
        state.failKey = key;
        state.failCode = code;
    }
    ~TableCameraTest() override {
        // The base destructor would drop the manager only after this body has run. Doing it here
        // lets the sessions close while the fake cameras they refer to still exist.
        manager_.reset();
        FakeState() = CameraState{};
    }
};

TEST_F(TableCameraTest, EmCameraOpensWithItsOwnDefaults) {
    Serve({Camera(kTypeEm, 4242)});
    auto s = OpenCamera();
    EXPECT_TRUE(s->IsEmCamera());
    EXPECT_STREQ(s->CameraTypeName(), "Brevik Rc");
    EXPECT_EQ(s->Defaults().depthprev, 1u);
    // The default speed is 1, yet the speed in effect below is 2: for this camera the open does
    // not push the default over the current value.
    EXPECT_EQ(Word(s->Defaults().settings, cvprmReadoutSpeed), 1u);
    EXPECT_TRUE(s->SlowReadout());
    // The camera's current speed 2 stays, without a bandwidth error.
    EXPECT_EQ(s->ReadoutSpeedInEffect(), 2u);
    EXPECT_TRUE(manager_->Errors().empty());
    // Follows from the preview depth of 1 above, where the FireWire camera starts with 0 and
    // Mono8.
    EXPECT_EQ(FakeState().cameras[0].params[cvprmImageFormat].value,
              static_cast<std::uint64_t>(cvfmtMono16));
    EXPECT_TRUE(boxes_.empty());
    char serial[32];
    EXPECT_TRUE(s->GetSerialText(serial, sizeof serial));
    EXPECT_STREQ(serial, "TABLE-4242");
}

TEST_F(TableCameraTest, EmCameraMirrorsRegionsOnReadoutPortOne) {
    Serve({Camera(kTypeEm, 4242)});
    auto s = OpenCamera();
    struct Case {
        std::uint32_t port, x, width, expectedX;
    } cases[] = {
        {0, 100, 200, 100},
        {1, 100, 200, 700},  // 1000 - 100 - 200
        {1, 0, 1000, 0},
        {1, 900, 200, 0},    // reaches past the region: kept inside it
        {1, 0, 1200, 0},     // wider than the region
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "port " << c.port << " x " << c.x << " w " << c.width);
        ASSERT_EQ(s->SetParam(cvprmReadoutPort, c.port), cverrSuccess);
        // Starts each case without the region of the previous one.
        ASSERT_EQ(s->ClearRoi(), cverrSuccess);
        ASSERT_EQ(s->SetRoi(c.x, 0, c.width, 100), cverrSuccess);
        EXPECT_EQ(Word(s->Working().settings, cvprmRoiX), c.expectedX);
        EXPECT_EQ(Word(s->Working().settings, cvprmRoiWidth), c.width);
    }
}

TEST_F(TableCameraTest, SlowReadoutSpeedsAtOpen) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> offered;
        bool keepsTwo;
        std::uint32_t working, inEffect;
        // Speed 1 is preferred, then 0; when neither is offered the speed stays at 2 and one error
        // is posted. In the last case the session asks for 1 but the camera stays at 2, so working
        // and inEffect differ, which is an error too.
        std::size_t errors;
    } cases[] = {
        {"1 offered", {0, 1, 2}, false, 1, 1, 0},
        {"only 0 offered", {0, 2}, false, 0, 0, 0},
        {"neither offered", {2, 3}, false, 2, 2, 1},
        {"the camera keeps 2", {0, 1, 2}, true, 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the same camera, number 77, so settings saved by one would otherwise be
        // loaded by the next and could change its speed.
        std::remove(SettingsPath().c_str());
        TableCamera camera = Camera(13, 77);
        TableParam& speed = camera.params[cvprmReadoutSpeed];
        speed.sparseCount = static_cast<std::uint32_t>(c.offered.size());
        std::copy(c.offered.begin(), c.offered.end(), speed.sparse);
        speed.sendKeeps = c.keepsTwo;
        speed.keptValue = 2;
        Serve({camera});
        auto s = OpenCamera();
        EXPECT_FALSE(s->SlowReadout());
        EXPECT_EQ(Word(s->Working().settings, cvprmReadoutSpeed), c.working);
        EXPECT_EQ(s->ReadoutSpeedInEffect(), c.inEffect);
        EXPECT_FALSE(s->IsLive());
        // Fatal on a mismatch, because the check below reads element 0. Each Serve creates a new
        // manager, so the count covers this case alone.
        ASSERT_EQ(manager_->Errors().size(), c.errors);
        if (c.errors != 0) {
            // Posted before the session had an id; it stays open.
            EXPECT_EQ(manager_->Errors()[0], (PostedError{0, 3, 30}));
            EXPECT_EQ(manager_->FindSession(s->SessionId()), s);
        }
        // Drops the test's own reference first, so that CloseAll is not left with a session still
        // held here when the next case replaces the cameras.
        s.reset();
        manager_->CloseAll();
    }
}

TEST_F(TableCameraTest, FailedInformationQueries) {
    struct Case {
        const char* name;
        const char* call;
        std::uint32_t key;
        Orva_Err code;
        // Tells required steps from optional ones: a failure in a required step ends the open with
        // that step's own code, while a failed cooling query only leaves its cached value at 0.
        bool opens;
    } cases[] = {
        {"required bit depth", "Orva_GetInfo", cvinfBitDepth, cverrCameraFault, false},
        {"required unique id", "Orva_GetInfo", cvinfUniqueId, cverrHandleInvalid, false},
        {"settings read", "Orva_ReadSettingsFromCam", fakechild::kAnyKey, cverrBusy, false},
        {"defaults read", "Orva_ReadDefaultSettings", fakechild::kAnyKey, cverrBusy, false},
        {"first send", "Orva_SendSettingsToCam", fakechild::kAnyKey, cverrFirewireFault, false},
        {"optional cooling", "Orva_GetInfo", cvinfRegulatedCooling, cverrCameraFault, true},
        {"the open itself", "Orva_OpenCamera", fakechild::kAnyKey, cverrNoMoreConnections, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableCamera camera = Camera(13, 78);
        camera.infoSupported[cvinfRegulatedCooling] = 1;
        // The table says 1, so the 0 expected from the cache can come only from the failed query,
        // not from the camera's real answer.
        camera.info[cvinfRegulatedCooling] = 1;
        Serve({camera});
        FailCall(c.call, c.key, c.code);
        expectOpenError_ = !c.opens;
        if (c.opens) {
            auto s = OpenCamera();
            std::uint32_t value = 9;
            EXPECT_EQ(s->GetInfo(cvinfRegulatedCooling, &value), cverrSuccess);
            EXPECT_EQ(value, 0u);
            s.reset();
        } else {
            try {
                OpenCamera();
                ADD_FAILURE() << "opened";
            } catch (const CCameraErr& err) {
                EXPECT_EQ(err.kind, 3u);
                // The driver's code must come through unchanged, whichever step failed.
                EXPECT_EQ(err.code, c.code);
            }
            // The failed open gave the camera back: it opens once the fault is gone.
            EXPECT_EQ(FakeState().cameras[0].open, 0u);
            FailCall("", 0, 0);
            expectOpenError_ = false;
            // The returned pointer is dropped at once; CloseAll below closes the session before
            // the next case.
            EXPECT_NE(OpenCamera(), nullptr);
        }
        manager_->CloseAll();
    }
}

TEST_F(TableCameraTest, ProportionalCouplingFromZeroExposure) {
    Serve({Camera(13, 79)});
    auto s = OpenCamera();
    Orva_Settings* w = &s->Working().settings;
    // These three values go straight into the working block through the driver call, not through
    // the session, so setting one does not adjust the others before the test begins.
    ASSERT_EQ(Orva_SetParam64(w, cvprm64Exposure, 0), cverrSuccess);
    ASSERT_EQ(Orva_SetParam64(w, cvprm64ExposureRed, 7000), cverrSuccess);
    ASSERT_EQ(Orva_SetParam64(w, cvprm64ExposureBlue, 3000), cverrSuccess);
    s->Working().expadj = 0;
    // Scaling red and blue in proportion would need the factor 5000 / 0, which does not exist.
    // From a zero exposure the session therefore changes only the main value and leaves 7000 and
    // 3000 as they were.
    ASSERT_EQ(s->SetParam64(cvprm64Exposure, 5000), cverrSuccess);
    EXPECT_EQ(Word64(*w, cvprm64Exposure), 5000u);
    EXPECT_EQ(Word64(*w, cvprm64ExposureRed), 7000u);
    EXPECT_EQ(Word64(*w, cvprm64ExposureBlue), 3000u);
}

}  // namespace
}  // namespace orva::capture::testing
