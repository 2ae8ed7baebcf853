// The camera base's driver-wide state and list operations.
#include <gtest/gtest.h>

#include <memory>

#include "childdriver/api/tests/fake_camera.h"
#include "childdriver/camera/cv_camera.h"
#include "childdriver/filters/cv_bayer_interpolation.h"
#include "childdriver/filters/cv_vantrel_ratio_correction.h"
#include "common/testing/temp_dir.h"
#include "platform/sys/known_folders.h"

namespace CV::testing {
namespace {

// The initialised state is static and so shared by the whole process: the test needs to start shut
// down, and it ends with a Shutdown so that later tests in the same process find that state again.
TEST(CvCameraState, InitializeOnceUntilShutdown) {
    orva::testing::TempDir dir;
    orva::sys::ScopedKnownFolder folder{dir.path().string()};  // no driver switcher there
    EXPECT_FALSE(CvCamera::IsInitalized());
    EXPECT_EQ(CvCamera::Initialize(), kCamSuccess);
    EXPECT_TRUE(CvCamera::IsInitalized());
    EXPECT_EQ(CvCamera::Initialize(), kCamAlreadyInitialized);
    EXPECT_EQ(CvCamera::Shutdown(), kCamSuccess);
    EXPECT_FALSE(CvCamera::IsInitalized());
    // A new start after Shutdown must answer success, not kCamAlreadyInitialized.
    EXPECT_EQ(CvCamera::Initialize(), kCamSuccess);
    EXPECT_EQ(CvCamera::Shutdown(), kCamSuccess);
}

TEST(CvCameraList, ErasingClosedCamerasKeepsTheOpenOnesInOrderAndFreesTheRest) {
    auto a = std::make_shared<FakeCamera>(5, 1);
    auto b = std::make_shared<FakeCamera>(5, 2);
    auto c = std::make_shared<FakeCamera>(5, 3);
    auto d = std::make_shared<FakeCamera>(5, 4);
    // b and d differ only in the second flag and both must stay in the list, so being open
    // decides, not exclusive access.
    b->Force(true, true);
    d->Force(true, false);  // held by another process: open all the same
    CameraList list{a, b, c, d};
    const std::weak_ptr<FakeCamera> dropped = a;
    // From here the list holds the only share of this camera, since a weak_ptr owns nothing; c
    // keeps its local share so that its close count can still be read after the erase.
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
    // a was never forced open, yet it is closed too: the call does not skip closed cameras. The
    // local shares keep both objects alive for these checks once the list is empty.
    EXPECT_EQ(a->closes, 1);
    EXPECT_EQ(b->closes, 1);
    EXPECT_FALSE(b->IsCameraOpen());

    CameraList other{a};
    EXPECT_EQ(CvCamera::EraseCameraList(other), kCamSuccess);
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(a->closes, 1);  // erased, not closed
}

// A camera whose sensor size the test sets.
class SizedCamera : public FakeCamera {
public:
    // Width and height differ, so swapping them in the set-up would fail the size checks.
    std::uint32_t GetCCDWidth() const override { return 40; }
    std::uint32_t GetCCDHeight() const override { return 30; }
};

TEST(CvCameraFilters, TheBayerPipelineHoldsTheCamerasRatioCorrectionThenItsBayerFilter) {
    SizedCamera camera;
    // Asserted rather than expected, because the lines below dereference both filters.
    ASSERT_NE(camera.GetBayerFilter(), nullptr);
    ASSERT_NE(camera.GetVantrelRatioCorrectionFilter(), nullptr);
    EXPECT_EQ(camera.GetBayerFilter()->GetAlgorithm(), CvBayerInterpolation::kAlgorithmLinear);
    EXPECT_EQ(camera.GetBayerFilter()->GetOutputFormat(), uint32_t{cvfmtRgb24});
    EXPECT_EQ(camera.GetVantrelRatioCorrectionFilter()->GetOutputFormat(), 0u);
    // Construction creates the filters but leaves the pipeline empty; SetupBayerPipeline adds
    // them.
    EXPECT_EQ(camera.GetBayerPipeline()->GetFilterCount(), 0u);

    camera.SetupBayerPipeline();
    camera.SetupBayerPipeline();  // once is enough; a second set-up adds nothing
    CvImagePipeline& pipeline = *camera.GetBayerPipeline();
    EXPECT_TRUE(pipeline.IsSetUp());
    EXPECT_EQ(pipeline.GetWidth(), 40u);
    EXPECT_EQ(pipeline.GetHeight(), 30u);
    // Adding both filters on each of the two calls would give 4.
    EXPECT_EQ(pipeline.GetFilterCount(), 2u);
    // Added in that order: the Bayer filter was made ready for the sensor.
    EXPECT_TRUE(camera.GetBayerFilter()->BuffersAllocated());
    // With a count of 2, removing each by its pointer shows that the pipeline held exactly the
    // camera's own two filters.
    EXPECT_TRUE(pipeline.RemoveFilter(camera.GetVantrelRatioCorrectionFilter()));
    EXPECT_TRUE(pipeline.RemoveFilter(camera.GetBayerFilter()));
}

}  // namespace
}  // namespace CV::testing
