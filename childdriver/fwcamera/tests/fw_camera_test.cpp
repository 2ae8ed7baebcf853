// The FireWire camera against simulated cameras: reading the register
// picture through the HAL, open and close, and the record of open cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/fwcamera/tests/sim_camera_transport.h"

namespace CV::testing {
namespace {

// A copy would share the connection and the register copies of its original.
static_assert(!std::is_copy_constructible_v<CorvantaFWCamera> &&
              !std::is_copy_assignable_v<CorvantaFWCamera>);

class FwCamera : public ::testing::Test {
protected:
    // The record of camera i as the listing gives it, model word as the factory
    // leaves it (the model code).
    HALCamera RecordOf(std::size_t i) {
        std::vector<HALCamera> records;
        EXPECT_EQ(transport.ListCameras(CorvantaFWCamera::m_cameraModelAddress,
                                        CorvantaFWCamera::m_cameraModelAddressAlt, 10, records),
                  HAL_OK);
        // at() throws when the listing is shorter than the test expects, so a missing entry fails
        // the test instead of reading past the end.
        HALCamera r = records.at(i);
        r.modelWord >>= CorvantaFWCamera::m_cameraModelShift;
        return r;
    }
    std::unique_ptr<CorvantaFWCamera> Camera(std::size_t i = 0) {
        return std::make_unique<CorvantaFWCamera>(RecordOf(i));
    }
    static bool InRecord(const CvCamera* camera) {
        const auto& open = CvCamera::ConnectedCameras();
        return std::find(open.begin(), open.end(), camera) != open.end();
    }

    // Declared before the scoped registration, so that it is destroyed after it: scoped is given
    // this address and must not outlive what it points to. Cameras are locals of the tests and go
    // before either.
    SimCameraTransport transport;
    hal::ScopedTransport scoped{HAL_TRANSPORT_FIREAPI, &transport};
};

struct PictureCase {
    const char* name;
    cam::CameraDescription description;
    std::uint32_t model;
    std::uint32_t configLength;
    std::uint32_t width;
    std::uint64_t minExposureNs;
    std::uint32_t streamingVersion;
    bool regulatedCooling;
    const char* ccdModel;
};

// Starts from the default description and lets the caller change it, so each case names just what
// differs from the default camera.
cam::CameraDescription Described(auto&& change) {
    cam::CameraDescription d;
    change(d);
    return d;
}

TEST_F(FwCamera, ReadsTheRegisterPictureOfEachLayoutAndBlockVersion) {
    // The second case expects the same 10 000 ns as the first from a register in microseconds: 10
    // x 1000. The third sets all capability bits and still expects no regulated cooling, because a
    // 2.6 configuration does not define them. The fourth expects zeros for the numbers, and yet a
    // CCD name.
    const PictureCase cases[] = {
        {"primary layout, configuration 2.11", {}, 13, 210, 1392, 10'000, 1, true, "ICX285AL"},
        {"alternative layout, configuration 1.2: microseconds, no streaming version",
         Described([](auto& d) {
             d.layout = cam::Layout::Alternative;
             d.config = {1, 2};
             d.model = 7;
         }),
         7, 30, 1392, 10'000, 0, false, "ICX285AL"},
        {"configuration 2.6: capability bits not yet defined",
         Described([](auto& d) {
             d.config = {2, 6};
             d.capabilities = 0xFFFFFFFF;
             d.ccdModel = 46;
         }),
         13, 79, 1392, 10'000, 1, false, "KAI-2020M AR Glass"},
        {"configuration of a version without a length: no fields",
         Described([](auto& d) { d.config = {2, 12}; }), 0, 0, 0, 0, 0, false, "KAF1400"},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round has one simulated camera. The camera object of the round before is already
        // destroyed here, which it must be, since its record points at the entry that is cleared.
        transport.entries.clear();
        SimCameraTransport::Entry& entry = transport.Add(c.description);
        const cam::Camera& sim = entry.camera;
        // Built by hand: the listing could not read the model quadlet of a
        // configuration block without fields.
        HALCamera record{};
        record.transport = HAL_TRANSPORT_FIREAPI;
        record.modelWord = c.model;
        record.transportState = &entry;
        auto camera = std::make_unique<CorvantaFWCamera>(record);
        ASSERT_EQ(camera->OpenCamera(), kCamSuccess);
        ASSERT_EQ(camera->ReadCameraInfo(), kCamSuccess);
        const regmap::CameraInfo& info = camera->Info();
        EXPECT_EQ(camera->GetModel(), c.model);
        EXPECT_EQ(info.configuration.length, c.configLength);
        EXPECT_EQ(camera->GetCCDWidth(), c.width);
        EXPECT_EQ(camera->GetMinExposure(), c.minExposureNs);
        EXPECT_EQ(camera->GetStreamingVersion(), c.streamingVersion);
        EXPECT_EQ(camera->IsRegulatedCoolingAvailable(), c.regulatedCooling);
        EXPECT_STREQ(camera->GetCCDModelString(), c.ccdModel);
        if (c.model != 0) {
            EXPECT_EQ(camera->GetUniqueID(), c.description.Guid());
            EXPECT_EQ(camera->GetFirmwareVersion(), c.description.firmwareVersion);
        }
        // Every block found where the root directory says.
        const cam::BlockAddresses at = sim.Addresses();
        // The addresses hold even for the configuration without fields: an unknown block version
        // costs the fields, not the place of the block.
        EXPECT_EQ(info.configuration.address, at.config);
        EXPECT_EQ(info.control.address, at.control);
        EXPECT_EQ(info.command.address, at.command);
        EXPECT_EQ(info.status.address, at.status);
        EXPECT_EQ(info.stream.address, at.stream);
        EXPECT_EQ(info.control.versionQuadlet, c.description.control.Quadlet());
        EXPECT_EQ(info.status.length, 4u);
        EXPECT_EQ(camera->CloseCamera(), kCamSuccess);
    }
}

// 28 characters fill seven quadlets to the last byte, so a reader that kept room for the
// terminator inside them would lose the last character. Each group of four is turned round by
// itself: ABCD EFGH reads DCBA HGFE.
TEST_F(FwCamera, SerialNumberOfTwentyEightCharactersIsReturnedWhole) {
    transport.Add(Described([](auto& d) { d.serial = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01"; }));
    auto camera = Camera();
    ASSERT_EQ(camera->OpenCamera(), kCamSuccess);
    ASSERT_EQ(camera->ReadCameraInfo(), kCamSuccess);
    const char* text = camera->GetSerialNumberString();
    ASSERT_EQ(std::strlen(text), 28u);
    // Until the camera is set up its output is big-endian: each quadlet's
    // bytes come in memory order.
    EXPECT_EQ(std::string(text, 8), "DCBAHGFE");
}

TEST_F(FwCamera, FailedReadStopsTheReadingWithTheMappedStatusAndKeepsWhatWasRead) {
    const cam::Camera& sim = transport.Add({}).camera;
    const cam::BlockAddresses at = sim.Addresses();
    struct Case {
        const char* step;
        std::uint32_t address;
        HALStatus failure;
        CameraStatus expected;
        // True for the steps that come after the configuration block, whose fields then survive
        // the failure: model 13 is expected there, 0 before it.
        bool configurationRead;
    } cases[] = {
        {"root directory", CorvantaFWCamera::m_registersAddress, HAL_ERR_TRANSFER, 9, false},
        {"configuration block", at.config, HAL_ERR_TRANSFER, 9, false},
        {"stream version", at.stream, HAL_ERR_TRANSFER, 9, true},
        {"command version", at.command, 24, 7, true},
        {"control version", at.control, HAL_ERR_TRANSFER, 9, true},
        {"status block", at.status, 39, 25, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        transport.failReadAt = c.address;
        transport.failStatus = c.failure;
        // A new camera for each step, so that a model left from an earlier round cannot pass for
        // one read in this one.
        auto camera = Camera();
        ASSERT_EQ(camera->OpenCamera(), kCamSuccess);
        EXPECT_EQ(camera->ReadCameraInfo(), c.expected);
        EXPECT_EQ(camera->GetModel(), c.configurationRead ? 13u : 0u);
        EXPECT_EQ(camera->CloseCamera(), kCamSuccess);
    }
}

TEST_F(FwCamera, RootDirectoryOfAnUnknownVersionNamesNoBlocks) {
    transport.Add(Described([](auto& d) { d.root = {1, 2}; }));
    auto camera = Camera();
    ASSERT_EQ(camera->OpenCamera(), kCamSuccess);
    // Set to 0 after the open, so that reads done by the listing and the connection do not count.
    // An unknown root version is no error: the reading ends after the version quadlet and succeeds
    // with empty information.
    transport.reads = 0;
    EXPECT_EQ(camera->ReadCameraInfo(), kCamSuccess);
    EXPECT_EQ(transport.reads, 1);  // its version quadlet, nothing at address 0
    EXPECT_EQ(camera->GetModel(), 0u);
    EXPECT_EQ(camera->Info().configuration.length, 0u);
}

TEST_F(FwCamera, OpenConnectsWithThePayloadAndCloseDisconnects) {
    SimCameraTransport::Entry& first = transport.Add({});
    // first is still used after this second Add, so the transport's entries must stay in place
    // when one is added.
    transport.Add(Described([](auto& d) { d.serialIndex = 2; }));
    auto a = Camera(0);
    auto b = Camera(1);
    EXPECT_FALSE(a->IsCameraOpen());

    ASSERT_EQ(a->OpenCamera(), kCamSuccess);
    ASSERT_EQ(b->OpenCamera(), kCamSuccess);
    EXPECT_TRUE(a->IsCameraOpen());
    EXPECT_TRUE(a->DoWeHaveExclusiveAccess());
    EXPECT_EQ(first.slotBytesAtConnect, 116u);  // payload 100 and the slot overhead
    EXPECT_EQ(first.callbacks.user, a.get());
    EXPECT_NE(first.callbacks.frameArrived, nullptr);
    // The record keeps the order of opening, and closing a takes out just its own entry.
    EXPECT_EQ(CvCamera::ConnectedCameras(), (std::vector<CvCamera*>{a.get(), b.get()}));
    EXPECT_EQ(CvCamera::NumOfConnectedCameras(), 2);

    EXPECT_EQ(a->CloseCamera(), kCamSuccess);
    EXPECT_FALSE(a->IsCameraOpen());
    EXPECT_FALSE(a->DoWeHaveExclusiveAccess());
    EXPECT_EQ(first.disconnects, 1);
    EXPECT_EQ(CvCamera::ConnectedCameras(), (std::vector<CvCamera*>{b.get()}));

    EXPECT_EQ(a->CloseCamera(), kCamSuccess);  // closed: nothing to do
    EXPECT_EQ(first.disconnects, 1);
    EXPECT_EQ(b->CloseCamera(), kCamSuccess);
    EXPECT_EQ(CvCamera::NumOfConnectedCameras(), 0);
}

TEST_F(FwCamera, CameraHeldByAnotherProcessOpensWithoutExclusiveAccess) {
    SimCameraTransport::Entry& entry = transport.Add({});
    auto camera = Camera();
    entry.heldElsewhere = true;  // taken after the listing
    // A refused camera still counts as open: IsCameraOpen is true when another process has it, and
    // DoWeHaveExclusiveAccess tells whether this object does. Code that goes on to use the camera
    // has to check the second, or the returned status.
    EXPECT_EQ(camera->OpenCamera(), kCamRefused);
    EXPECT_TRUE(camera->IsCameraOpen());
    EXPECT_FALSE(camera->DoWeHaveExclusiveAccess());
    EXPECT_FALSE(InRecord(camera.get()));
    // No connection of ours to end.
    EXPECT_EQ(camera->CloseCamera(), kCamSuccess);
    EXPECT_FALSE(camera->IsCameraOpen());
    EXPECT_EQ(entry.disconnects, 0);
}

// The listing already marks the camera as taken, so the object is open before OpenCamera is
// called. That is why the test above sets the flag after it has made its camera.
TEST_F(FwCamera, CameraListedInUseElsewhereStartsOpen) {
    transport.Add({}).heldElsewhere = true;
    auto camera = Camera();
    EXPECT_TRUE(camera->IsCameraOpen());
    EXPECT_FALSE(camera->DoWeHaveExclusiveAccess());
}

// Unlike a refusal, a failed connection says nothing of another owner, so the camera stays closed
// and out of the record.
TEST_F(FwCamera, FailedConnectionLeavesTheCameraClosed) {
    transport.Add({});
    transport.connectStatus = HAL_ERR_CONNECT;
    auto camera = Camera();
    EXPECT_EQ(camera->OpenCamera(), kCamHalFailure);
    EXPECT_FALSE(camera->IsCameraOpen());
    EXPECT_FALSE(InRecord(camera.get()));
}

TEST_F(FwCamera, DeletingAnOpenCameraEndsItsConnection) {
    SimCameraTransport::Entry& entry = transport.Add({});
    auto camera = Camera();
    ASSERT_EQ(camera->OpenCamera(), kCamSuccess);
    // The destructor has to disconnect and take the pointer out of the record, or ConnectedCameras
    // would keep the address of a deleted object.
    camera.reset();
    EXPECT_EQ(entry.disconnects, 1);
    EXPECT_EQ(CvCamera::NumOfConnectedCameras(), 0);
}

}  // namespace
}  // namespace CV::testing
