// The Orva API end to end: the driver's own listing, camera objects, the HAL
// and its FireAPI transport, over the FireAPI stand-in and simulated buses.
//
//   adapter 0: node 0 camera model 13 (serial 1), node 1 foreign node,
//              node 3 camera model 25 (serial 3, alternative layout)
//   adapter 1: node 2 camera model 30 (serial 2), node 5 camera model 13 (serial 5)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "childdriver/api/api_state.h"
#include "childdriver/api/tests/api_sim_fixture.h"
#include "childdriver/camera/cv_camera.h"
#include "childdriver/fwcamera/model_traits.h"
#include "childdriver/hal/hal_state.h"
#include "childdriver/orva_api.h"
#include "common/testing/scoped_env.h"
#include "platform/devinst/devinst.h"
#include "platform/fireapi/fireapi_sim.h"
#include "platform/sys/os_facts.h"
#include "sim/devtree/machine_file.h"
#include "sim/orvacam/model_presets.h"

namespace CV::testing {
namespace {

namespace fw = orva::sim::fw1394;
namespace cam = orva::sim::orvacam;

class ApiEndToEnd : public ApiSimTest {
protected:
    static constexpr uint32_t kMarker = 0xA5A5A5A5;
    struct Listing {
        Orva_Err result = cverrSuccess;
        uint32_t count = 0;
        Orva_CamListItem items[10];
    };
    static Listing List() {
        Listing l;
        for (auto& item : l.items) item = Orva_CamListItem{kMarker, kMarker, kMarker, kMarker, {}};
        l.count = 10;
        l.result = Orva_ListCameras(l.items, &l.count);
        return l;
    }
};

struct Row {
    uint32_t type;
    uint32_t uniqueId;
};

TEST_F(ApiEndToEnd, ListsTheBusCamerasWithIdsModelsUniqueIdsAndOpenFlags) {
    const Row rows[] = {{13, 1}, {25, 3}, {30, 2}, {13, 5}};
    Listing l = List();
    ASSERT_EQ(l.result, cverrSuccess);
    ASSERT_EQ(l.count, std::size(rows));
    for (uint32_t i = 0; i < l.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l.items[i].cameraId, i);
        EXPECT_EQ(l.items[i].cameraType, rows[i].type);
        EXPECT_EQ(l.items[i].uniqueId, rows[i].uniqueId);
        EXPECT_EQ(l.items[i].isOpen, 0u);
    }

    // The open camera moves to the front and keeps the caller's unique id word;
    // the others are built anew behind it.
    Orva_Handle h = 0;
    ASSERT_EQ(Orva_OpenCamera(2, &h), cverrSuccess);
    l = List();
    ASSERT_EQ(l.count, 4u);
    EXPECT_EQ(l.items[0].cameraType, 30u);
    EXPECT_EQ(l.items[0].isOpen, 1u);
    EXPECT_EQ(l.items[0].uniqueId, kMarker);
    const Row rest[] = {{13, 1}, {25, 3}, {13, 5}};
    for (uint32_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l.items[i].cameraId, i);
        EXPECT_EQ(l.items[i].cameraType, rest[i - 1].type);
        EXPECT_EQ(l.items[i].uniqueId, rest[i - 1].uniqueId);
        EXPECT_EQ(l.items[i].isOpen, 0u);
    }
    EXPECT_EQ(Orva_CloseCamera(h), cverrSuccess);
}

TEST_F(ApiEndToEnd, CameraHeldByAnotherProcessIsNotListed) {
    hal::testing::HeldByAnotherProcess held(1, 5);
    ASSERT_TRUE(held.Holding());
    const Listing l = List();
    ASSERT_EQ(l.result, cverrSuccess);
    ASSERT_EQ(l.count, 3u);
    for (uint32_t i = 0; i < l.count; ++i) EXPECT_NE(l.items[i].uniqueId, 5u) << i;
}

TEST_F(ApiEndToEnd, OpenSecondOpenCloseAndGarbageHandles) {
    ASSERT_EQ(List().count, 4u);
    Orva_Handle h = 0;
    ASSERT_EQ(Orva_OpenCamera(1, &h), cverrSuccess);
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(table.InUse(0, 3));  // this process holds the camera now
    EXPECT_TRUE(Logged("Orva_OpenCamera - Opened Brevik Rb camera"));

    Orva_Handle again = 0;
    EXPECT_EQ(Orva_OpenCamera(1, &again), cverrInvalidCameraId);
    EXPECT_EQ(again, h);
    EXPECT_TRUE(Logged("Orva_OpenCamera - Camera is already open"));
    Orva_Handle none = 0;
    EXPECT_EQ(Orva_OpenCamera(4, &none), cverrInvalidCameraId);

    for (Orva_Handle bad : {Orva_Handle{0}, h + 1, h ^ 0x80000000u, Orva_Handle{0xDEADBEEF}}) {
        EXPECT_EQ(Orva_CloseCamera(bad), cverrHandleInvalid) << bad;
    }
    EXPECT_EQ(Orva_CloseCamera(h), cverrSuccess);
    EXPECT_FALSE(table.InUse(0, 3));
    EXPECT_EQ(Orva_CloseCamera(h), cverrHandleInvalid);  // closed: not open
    EXPECT_TRUE(Logged("Orva_CloseCamera - Closed Brevik Rb camera"));

    // Closed, the camera is listed and opened again.
    ASSERT_EQ(List().count, 4u);
    ASSERT_EQ(Orva_OpenCamera(1, &h), cverrSuccess);
    EXPECT_EQ(Orva_CloseCamera(h), cverrSuccess);
}

TEST_F(ApiEndToEnd, CameraThatFailsToBeReadIsClosedAndTheListingKeepsTheCamerasBeforeIt) {
    // The second camera's status block does not answer.
    const std::uint64_t status =
        (std::uint64_t{fw::kRegisterSpaceHigh} << 32) | cam3->Addresses().status;
    bus0->AddFault(fw::FaultRule::AtAddress(3, status, 16, fw::Status::AddressError));
    const Listing l = List();
    EXPECT_EQ(l.result, cverrDriverFault);
    ASSERT_EQ(l.count, 1u);
    EXPECT_EQ(l.items[0].cameraType, 13u);
    EXPECT_EQ(l.items[0].uniqueId, 1u);
    // Its connection was given back before the object went.
    EXPECT_EQ(table.CountInUse(), 0u);
    EXPECT_EQ(CvCamera::NumOfConnectedCameras(), 0);

    bus0->ClearFaults();
    EXPECT_EQ(List().count, 4u);
}

TEST_F(ApiEndToEnd, ReleaseClosesTheOpenCamerasAndGivesTheirConnectionsBack) {
    ASSERT_EQ(List().count, 4u);
    Orva_Handle a = 0, b = 0;
    ASSERT_EQ(Orva_OpenCamera(0, &a), cverrSuccess);
    ASSERT_EQ(Orva_OpenCamera(3, &b), cverrSuccess);
    EXPECT_EQ(table.CountInUse(), 2u);
    EXPECT_EQ(CvCamera::NumOfConnectedCameras(), 2);
    Orva_ReleaseDriver();
    EXPECT_EQ(table.CountInUse(), 0u);
    EXPECT_EQ(CvCamera::NumOfConnectedCameras(), 0);

    ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);
    const Listing l = List();
    ASSERT_EQ(l.count, 4u);
    for (uint32_t i = 0; i < l.count; ++i) EXPECT_EQ(l.items[i].isOpen, 0u) << i;
    EXPECT_EQ(Orva_CloseCamera(a), cverrHandleInvalid);
}

TEST_F(ApiEndToEnd, EveryModelPresetOpensAsItsModelClassOverTheBus) {
    // The presets replace the set-up's cameras on adapter 1, a group at a time
    // (a listing returns at most ten cameras).
    for (const fw::NodeNumber n : {0, 3}) bus0->Detach(n);
    for (const fw::NodeNumber n : {2, 5}) bus1->Detach(n);
    const auto presets = cam::ModelPresets();
    constexpr std::size_t kGroup = 8;
    for (std::size_t first = 0; first < presets.size(); first += kGroup) {
        const std::size_t end = std::min(first + kGroup, presets.size());
        for (std::size_t i = first; i < end; ++i) {
            ASSERT_NE(cam::AttachCamera(*bus1, static_cast<fw::NodeNumber>(10 + i - first),
                                        presets[i].description),
                      nullptr);
        }
        const Listing l = List();
        ASSERT_EQ(l.result, cverrSuccess);
        ASSERT_EQ(l.count, end - first);
        for (uint32_t id = 0; id < l.count; ++id) {
            const auto preset = std::find_if(presets.begin(), presets.end(), [&](const auto& p) {
                return p.description.serialIndex == l.items[id].uniqueId;
            });
            ASSERT_NE(preset, presets.end());
            SCOPED_TRACE(std::string(preset->name));
            EXPECT_EQ(l.items[id].cameraType, preset->description.model);
            Orva_Handle h = 0;
            ASSERT_EQ(Orva_OpenCamera(id, &h), cverrSuccess);
            // The open names the class's model text.
            EXPECT_TRUE(Logged(std::string("Orva_OpenCamera - Opened ") +
                               TraitsOf(preset->description.model).text + " camera"));
            EXPECT_EQ(Orva_CloseCamera(h), cverrSuccess);
        }
        for (std::size_t i = first; i < end; ++i) bus1->Detach(static_cast<fw::NodeNumber>(10 + i - first));
    }
}

// The driver switcher around load and release: the simulated switcher,
// installed where the driver looks for it, records each run; both checks ask
// for the move.
class ApiSwitcher : public ApiEndToEnd {
protected:
    using Lines = std::vector<std::string>;

    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "Corvanta");
        std::filesystem::create_symlink(ORVA_SIM_SWITCHER, dir.path() / "Corvanta" / "Tolvane.exe");
        ApiEndToEnd::SetUp();  // loads the driver
    }
    void TearDown() override {
        ApiEndToEnd::TearDown();
        hal::SetLastCameraFlag(false);
    }
    // The runs recorded since the last look.
    Lines TakeRuns() const {
        Lines lines;
        {
            std::ifstream in(record);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
        }
        std::filesystem::remove(record);
        return lines;
    }

    const std::string record = dir.File("switcher-runs");
    orva::testing::ScopedEnv recordEnv{"ORVA_SIM_SWITCHER_RECORD", record};
    orva::testing::ScopedEnv exitsEnv{"ORVA_SIM_SWITCHER_EXITS",
                                      "/loadub /onlycheck=2;/unloadub /onlycheck=2"};
    // A standard user of NT 6.1: the moves ask for elevation.
    orva::sys::ScopedOsFacts facts{orva::sys::OsFacts{}};
};

TEST_F(ApiSwitcher, LoadRunsTheSwitcherOnceAndReleaseAfterTheLastCameraWasClosed) {
    EXPECT_EQ(TakeRuns(), (Lines{"open /loadub /onlycheck", "runas /loadub"}));
    // A second load is refused before the HAL is opened again.
    EXPECT_EQ(Orva_LoadDriver(), cverrTooManyLoadDriverCalls);
    EXPECT_EQ(TakeRuns(), Lines{});

    // No camera was connected since the process started: no unload.
    hal::SetLastCameraFlag(false);
    Orva_ReleaseDriver();
    EXPECT_EQ(TakeRuns(), Lines{});

    ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);
    EXPECT_EQ(TakeRuns().size(), 2u);
    ASSERT_EQ(List().count, 4u);
    Orva_Handle h = 0;
    ASSERT_EQ(Orva_OpenCamera(0, &h), cverrSuccess);
    ASSERT_EQ(Orva_CloseCamera(h), cverrSuccess);
    Orva_ReleaseDriver();
    EXPECT_EQ(TakeRuns(), (Lines{"open /unloadub /onlycheck", "runas /unloadub"}));
}

// The real switcher on a simulated machine: both adapters belong to one host
// controller that runs the system's 1394 driver with a legacy-driver camera
// below it, so FireAPI sees them only once the switcher has moved the host.
class ApiRealSwitcher : public ApiEndToEnd {
protected:
    static constexpr const char* kHost = "PCI\\VEN_104C&DEV_8023\\4&1A2B3C&0&10F0";

    void SetUp() override {
        const auto corvanta = dir.path() / "Corvanta";
        std::filesystem::create_directories(corvanta / "inf");
        std::filesystem::create_symlink(ORVA_TOLVANE, corvanta / "Tolvane.exe");
        for (const char* inf : {"1394.inf", "orvafw.inf", "ub1394.inf"}) {
            std::ofstream(corvanta / "inf" / inf) << "; test INF\n";
        }
        orva::sim::devtree::DeviceTree machine;
        machine.AddDeviceWhileParentRuns(
            "1394\\ORVA&CAM\\0001", machine.AddHost(kHost, {"ub1394.inf", "1394.inf"}, "1394.inf"),
            kLegacyInterface, "1394.inf");
        ASSERT_TRUE(orva::sim::devtree::WriteMachineFile(machineFile, machine));
        hal::testing::FireApiBusTest::SetUp();
        orva::fireapi::setup::LinkAdapterToHost(hal::testing::kAdapter0, kHost);
        orva::fireapi::setup::LinkAdapterToHost(hal::testing::kAdapter1, kHost);
        ApiEndToEnd::SetUpDriver();
    }
    void TearDown() override {
        ApiEndToEnd::TearDown();
        hal::SetLastCameraFlag(false);
    }
    orva::sim::devtree::DeviceTree Machine() const {
        orva::sim::devtree::DeviceTree machine;
        EXPECT_TRUE(orva::sim::devtree::ReadMachineFile(machineFile, machine));
        return machine;
    }

    static constexpr orva::devinst::Guid kLegacyInterface{
        0x76E0DDAD, 0xCE5E, 0x445C, {0x9C, 0xFD, 0xA1, 0x70, 0x36, 0xEA, 0x2E, 0x42}};
    const std::string machineFile = dir.File("machine");
    orva::testing::ScopedEnv machineEnv{orva::sim::devtree::kMachineFileVariable, machineFile};
    orva::testing::ScopedEnv commonEnv{"ORVA_COMMON_PROGRAM_FILES", dir.path().string()};
    orva::sys::ScopedOsFacts facts{orva::sys::OsFacts{}};
};

TEST_F(ApiRealSwitcher, LoadMovesTheHostToFireApiAndReleaseMovesItBack) {
    using orva::sim::devtree::Installation;
    EXPECT_EQ(Machine().Installations(), (std::vector<Installation>{{kHost, "ub1394.inf"}}));
    const Listing l = List();
    ASSERT_EQ(l.result, cverrSuccess);
    EXPECT_EQ(l.count, 4u);
    Orva_Handle h = 0;
    ASSERT_EQ(Orva_OpenCamera(0, &h), cverrSuccess);
    ASSERT_EQ(Orva_CloseCamera(h), cverrSuccess);
    Orva_ReleaseDriver();
    EXPECT_EQ(Machine().Installations(),
              (std::vector<Installation>{{kHost, "ub1394.inf"}, {kHost, "1394.inf"}}));
    // Back on the system's driver: FireAPI sees no adapter, so no camera.
    ASSERT_EQ(C1394Initialize(), C1394_SUCCESS);
    C1394AdapterId ids[10] = {};
    EXPECT_EQ(C1394GetAdapters(ids, 10), 0u);
    C1394Terminate();
}

}  // namespace
}  // namespace CV::testing
