// The API over real camera objects: the driver's own listing builds FireWire
// cameras from simulated cameras behind a test transport.
#include <gtest/gtest.h>

#include <memory>

#include "childdriver/api/tests/api_fixture.h"
#include "childdriver/fwcamera/tests/sim_camera_transport.h"

namespace CV::testing {
namespace {

class ApiCameraObjects : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        CvCamera::SetEnumerator(nullptr);  // the bus enumeration, not the fake bus
        transport.Add(Described(13, 1));
        transport.Add(Described(7, 2));
    }
    static cam::CameraDescription Described(std::uint16_t model, std::uint32_t serialIndex) {
        cam::CameraDescription d;
        d.model = model;
        d.serialIndex = serialIndex;
        return d;
    }
    // Lists with every item word preset to a marker.
    uint32_t ListInto(Orva_CamListItem (&items)[4]) {
        for (auto& item : items) item = Orva_CamListItem{kMarker, kMarker, kMarker, kMarker, {}};
        uint32_t count = 4;
        EXPECT_EQ(Orva_ListCameras(items, &count), cverrSuccess);
        return count;
    }

    static constexpr uint32_t kMarker = 0xA5A5A5A5;
    SimCameraTransport transport;
    hal::ScopedTransport scoped{HAL_TRANSPORT_FIREAPI, &transport};
};

TEST_F(ApiCameraObjects, ListsTheBusCamerasWithIdsModelsUniqueIdsAndOpenFlags) {
    ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);
    transport.entries[1]->heldElsewhere = true;
    transport.Add(Described(12, 3));
    Orva_CamListItem items[4];
    ASSERT_EQ(ListInto(items), 2u);
    EXPECT_EQ(items[0].cameraId, 0u);
    EXPECT_EQ(items[0].cameraType, 13u);
    EXPECT_EQ(items[0].uniqueId, static_cast<uint32_t>(Described(13, 1).Guid()));
    EXPECT_EQ(items[0].isOpen, 0u);
    EXPECT_EQ(items[1].cameraId, 1u);
    EXPECT_EQ(items[1].cameraType, 12u);
    EXPECT_EQ(items[1].uniqueId, static_cast<uint32_t>(Described(12, 3).Guid()));
    EXPECT_EQ(items[2].cameraId, kMarker);  // nothing written past the cameras

    // An open camera keeps its place; its unique id is left as the caller had it.
    Open(1);
    ASSERT_EQ(ListInto(items), 2u);
    EXPECT_EQ(items[0].cameraType, 12u);
    EXPECT_EQ(items[0].isOpen, 1u);
    EXPECT_EQ(items[0].uniqueId, kMarker);
    EXPECT_EQ(items[1].cameraType, 13u);
    EXPECT_EQ(items[1].isOpen, 0u);
}

TEST_F(ApiCameraObjects, OpenSecondOpenCloseAndGarbageHandles) {
    ASSERT_EQ(LoadAndList(), 2u);
    SimCameraTransport::Entry& entry = *transport.entries[0];
    const Orva_Handle h = Open(0);
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(entry.connected);
    EXPECT_TRUE(Logged("Orva_OpenCamera - Opened Unknown camera"));

    Orva_Handle again = 0;
    EXPECT_EQ(Orva_OpenCamera(0, &again), cverrInvalidCameraId);
    EXPECT_EQ(again, h);
    EXPECT_EQ(entry.connects, 3);  // two at listing, one open

    EXPECT_EQ(Orva_CloseCamera(h), cverrSuccess);
    EXPECT_FALSE(entry.connected);
    EXPECT_EQ(Orva_CloseCamera(h), cverrHandleInvalid);
    for (Orva_Handle bad : {Orva_Handle{0}, h + 1, Orva_Handle{0xDEADBEEF}}) {
        EXPECT_EQ(Orva_CloseCamera(bad), cverrHandleInvalid) << bad;
    }
    Orva_Handle h2 = 0;
    EXPECT_EQ(Orva_OpenCamera(2, &h2), cverrInvalidCameraId);
}

TEST_F(ApiCameraObjects, CameraTakenByAnotherProcessAfterTheListingIsRefused) {
    ASSERT_EQ(LoadAndList(), 2u);
    transport.entries[0]->heldElsewhere = true;
    Orva_Handle h = 0;
    EXPECT_EQ(Orva_OpenCamera(0, &h), cverrDriverFault);
    EXPECT_EQ(Orva_CloseCamera(HandleOfListed(0)), cverrHandleInvalid);
    EXPECT_TRUE(Logged("Orva_CloseCamera - Another process has this camera open."));
}

TEST_F(ApiCameraObjects, EachListingFreesTheClosedCamerasItDrops) {
    ASSERT_EQ(LoadAndList(), 2u);
    const Orva_Handle h = Open(0);
    const std::weak_ptr<CvCamera> open = Api().cameras[0];
    const std::weak_ptr<CvCamera> closed = Api().cameras[1];
    ASSERT_EQ(List(), 2u);
    EXPECT_EQ(Api().cameras[0], open.lock());
    EXPECT_TRUE(closed.expired());
    EXPECT_EQ(Orva_CloseCamera(h), cverrSuccess);
}

TEST_F(ApiCameraObjects, ReleaseClosesEveryOpenCamera) {
    ASSERT_EQ(LoadAndList(), 2u);
    Open(0);
    Open(1);
    EXPECT_EQ(CvCamera::NumOfConnectedCameras(), 2);
    Orva_ReleaseDriver();
    EXPECT_EQ(transport.Connected(), 0);
    EXPECT_EQ(CvCamera::NumOfConnectedCameras(), 0);
    EXPECT_TRUE(Api().cameras.empty());
}

}  // namespace
}  // namespace CV::testing
