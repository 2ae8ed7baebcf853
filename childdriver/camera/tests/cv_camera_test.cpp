// The camera base's driver-wide state and list operations.
#include <gtest/gtest.h>

#include <memory>

#include "childdriver/api/tests/fake_camera.h"
#include "childdriver/camera/cv_camera.h"
#include "common/testing/temp_dir.h"
#include "platform/sys/known_folders.h"

namespace CV::testing {
namespace {

TEST(CvCameraState, InitializeOnceUntilShutdown) {
    orva::testing::TempDir dir;
    orva::sys::ScopedKnownFolder folder{dir.path().string()};  // no driver switcher there
    EXPECT_FALSE(CvCamera::IsInitalized());
    EXPECT_EQ(CvCamera::Initialize(), kCamSuccess);
    EXPECT_TRUE(CvCamera::IsInitalized());
    EXPECT_EQ(CvCamera::Initialize(), kCamAlreadyInitialized);
    EXPECT_EQ(CvCamera::Shutdown(), kCamSuccess);
    EXPECT_FALSE(CvCamera::IsInitalized());
    EXPECT_EQ(CvCamera::Initialize(), kCamSuccess);
    EXPECT_EQ(CvCamera::Shutdown(), kCamSuccess);
}

TEST(CvCameraList, ErasingClosedCamerasKeepsTheOpenOnesInOrderAndFreesTheRest) {
    auto a = std::make_shared<FakeCamera>(5, 1);
    auto b = std::make_shared<FakeCamera>(5, 2);
    auto c = std::make_shared<FakeCamera>(5, 3);
    auto d = std::make_shared<FakeCamera>(5, 4);
    b->Force(true, true);
    d->Force(true, false);  // held by another process: open all the same
    CameraList list{a, b, c, d};
    const std::weak_ptr<FakeCamera> dropped = a;
    a.reset();
    EXPECT_EQ(CvCamera::EraseClosedCamerasFromList(list), kCamSuccess);
    EXPECT_EQ(list, (CameraList{b, d}));
    EXPECT_TRUE(dropped.expired());  // no other owner: the listing freed it
    EXPECT_EQ(b->closes + c->closes, 0);  // erasing closes nothing
}

TEST(CvCameraList, FreeingClosesEveryCameraAndEmptiesTheList) {
    auto a = std::make_shared<FakeCamera>(5, 1);
    auto b = std::make_shared<FakeCamera>(5, 2);
    b->Force(true, true);
    CameraList list{a, b};
    EXPECT_EQ(CvCamera::FreeCameraList(list), kCamSuccess);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(a->closes, 1);
    EXPECT_EQ(b->closes, 1);
    EXPECT_FALSE(b->IsCameraOpen());

    CameraList other{a};
    EXPECT_EQ(CvCamera::EraseCameraList(other), kCamSuccess);
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(a->closes, 1);  // erased, not closed
}

}  // namespace
}  // namespace CV::testing
