// The API over real camera objects, built by the driver's own listing from
// simulated cameras behind a test transport: what becomes of the objects a
// listing drops, and a camera taken away between listing and open.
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
    SimCameraTransport transport;
    hal::ScopedTransport scoped{HAL_TRANSPORT_FIREAPI, &transport};
};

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

}  // namespace
}  // namespace CV::testing
