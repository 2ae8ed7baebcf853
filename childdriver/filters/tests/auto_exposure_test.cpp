// Auto exposure: the monochrome and colour exposure steps, the filter step on
// frames, and the search over single frames of a camera whose brightness
// follows its exposure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "childdriver/filters/cv_auto_exposure.h"
#include "childdriver/filters/cv_bayer_interpolation.h"
#include "childdriver/filters/tests/filter_test_support.h"

namespace CV {
namespace {

using testing::FakeFilterCamera;
using testing::FrameSpec;

// The red and blue exposures get small values of their own, so that a test can tell whether a step
// left them alone or overwrote them.
FakeFilterCamera CameraAt(std::uint64_t exposure, std::uint64_t minExposure, std::uint64_t maxExposure) {
    FakeFilterCamera camera;
    camera.exposure = exposure;
    camera.redExposure = 7;
    camera.blueExposure = 9;
    camera.minExposure = minExposure;
    camera.maxExposure = maxExposure;
    return camera;
}

TEST(AutoExposureStep, MaximaSetTheExposureWithinTheCameraLimits) {
    // From an exposure of 1000. The monochrome step takes red as its maximum
    // and sets the filter-wheel exposures too; the colour step lets the
    // brightest colour decide and leaves them alone.
    struct Case {
        const char* what;
        bool colour;
        std::uint32_t bitDepth;
        std::uint32_t red;
        std::uint32_t green;
        std::uint32_t blue;
        // The maximum stands before the minimum here, while CameraAt takes the minimum first; mind
        // the order when adding a row.
        std::uint64_t maxExposure;
        std::uint64_t minExposure;
        std::uint64_t expected;
    };
    // The scaled monochrome rows follow 1000 x target / maximum, for example 1000 x 250 / 125 =
    // 2000. The target grows with the bit depth: 250 x 16 = 4000 for 12 bits and 250 x 256 = 64000
    // for 16 bits. The colour row aims at 256 x 0.98 = 250.88 instead, so a maximum of 200 gives
    // 1254.4, kept as 1254.
    const Case cases[] = {
        {"saturated: a quarter", false, 8, 255, 0, 0, 1'000'000, 1, 250},
        {"dark: four times", false, 8, 40, 0, 0, 1'000'000, 1, 4000},
        {"dim: twice", false, 8, 80, 0, 0, 1'000'000, 1, 2000},
        {"scaled to 250", false, 8, 125, 0, 0, 1'000'000, 1, 2000},
        {"above the camera's maximum", false, 8, 40, 0, 0, 3000, 1, 3000},
        {"below the camera's minimum", false, 8, 255, 0, 0, 1'000'000, 500, 500},
        {"16-bit saturated", false, 16, 65535, 0, 0, 1'000'000, 1, 250},
        {"16-bit dark (50 x 256)", false, 16, 12800, 0, 0, 1'000'000, 1, 4000},
        {"16-bit scaled to 64000", false, 16, 32000, 0, 0, 1'000'000, 1, 2000},
        {"12-bit scaled to 4000", false, 12, 2000, 0, 0, 1'000'000, 1, 2000},
        {"colour: blue 200 decides, 256 x 0.98 x 1000 / 200", true, 8, 150, 180, 200, 1'000'000, 1, 1254},
        {"colour: one saturated colour wins over dark ones", true, 8, 255, 10, 10, 1'000'000, 1, 250},
        {"colour: all dark, four times", true, 8, 50, 20, 30, 1'000'000, 1, 4000},
        {"colour: all dim, twice", true, 8, 100, 60, 90, 1'000'000, 1, 2000},
        {"colour: above the camera's maximum", true, 8, 30, 20, 10, 3500, 1, 3500},
        {"colour: below the camera's minimum", true, 8, 255, 255, 255, 1'000'000, 900, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new camera for each row, so that the exposure starts from 1000 and the update count
        // from 0.
        FakeFilterCamera camera = CameraAt(1000, c.minExposure, c.maxExposure);
        const CameraStatus status = c.colour ? CvAutoExposure::AutoExposeRGB(&camera, c.bitDepth, c.red, c.green, c.blue)
                                             : CvAutoExposure::AutoExposeMono(&camera, c.bitDepth, c.red);
        EXPECT_EQ(status, kCamSuccess);
        EXPECT_EQ(camera.exposure, c.expected);
        EXPECT_EQ(camera.redExposure, c.colour ? 7u : c.expected);
        EXPECT_EQ(camera.blueExposure, c.colour ? 9u : c.expected);
        // The exposures must reach the camera in a single update, also when the step sets three of
        // them.
        EXPECT_EQ(camera.updates, 1);
    }
}

TEST(AutoExposureStep, RegionWithoutLightKeepsTheExposures) {
    // A zero maximum means no light reached the region (a dark or empty
    // frame): multiplying the exposure on it would run away.
    FakeFilterCamera camera = CameraAt(1000, 1, 1'000'000);
    EXPECT_EQ(CvAutoExposure::AutoExposeMono(&camera, 8, 0), kCamSuccess);
    // One colour at zero is enough to skip the step, even though blue at 200 would otherwise set
    // the exposure.
    EXPECT_EQ(CvAutoExposure::AutoExposeRGB(&camera, 8, 120, 0, 200), kCamSuccess);
    EXPECT_EQ(camera.exposure, 1000u);
    EXPECT_EQ(camera.redExposure, 7u);
    // The step must not touch the camera at all, not even to write the old values again.
    EXPECT_EQ(camera.updates, 0);
}

// Sends single frames through a filter whose flag is on, attached to a camera at exposure 1000
// with limits too wide to interfere.
class AutoExposureFilterTest : public ::testing::Test {
protected:
    FilterStatus Run(const FrameSpec& spec, std::vector<std::uint8_t> bytes) {
        // The bytes move into the fixture, so they outlive the call that processes them.
        samples = std::move(bytes);
        CvInImageBufferStruct in = testing::MakeInput(spec, samples);
        // There is no output buffer: the filter only measures, and the frame passes on unchanged.
        return filter.Process(&in, nullptr);
    }

    FakeFilterCamera camera = CameraAt(1000, 1, 1'000'000);
    CvAutoExposure filter{true};
    std::vector<std::uint8_t> samples;
};

TEST_F(AutoExposureFilterTest, FrameStepAdjustsTheCameraAndPassesTheFrame) {
    struct Case {
        const char* what;
        FrameSpec spec;
        std::vector<std::uint8_t> bytes;
        std::uint64_t expected;
    };
    // Each expected value shows which samples were measured. The mosaic's largest sample, 125,
    // gives 1000 x 250 / 125 = 2000. In the four-byte frame a filler of 255 counted as a colour
    // would look saturated and give 250 instead of 1254.
    const Case cases[] = {
        {"Bayer mosaic, all colours together", {.width = 2, .height = 2, .camera = &camera}, {10, 125, 30, 40}, 2000},
        {"monochrome", {.width = 2, .height = 1, .imageFormat = cvfmtMono8, .camera = &camera}, {255, 3}, 250},
        {"colour frame: blue 200 decides",
         {.width = 1, .height = 1, .imageFormat = cvfmtRgb24, .camera = &camera},
         {150, 180, 200},
         1254},
        {"four-byte colour frame: the filler is not a colour",
         {.width = 1, .height = 1, .imageFormat = cvfmtXrgb32, .camera = &camera},
         {255, 150, 180, 200},
         1254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The camera is shared by the cases, and each one leaves its own result in the exposure.
        camera.exposure = 1000;
        // The region has to follow the frame size, which differs from case to case.
        filter.Init(c.spec.width, c.spec.height);
        EXPECT_EQ(Run(c.spec, c.bytes), kFilterPassThrough);
        EXPECT_EQ(camera.exposure, c.expected);
    }
}

TEST_F(AutoExposureFilterTest, FramesItCannotMeasureLeaveTheExposure) {
    struct Case {
        const char* what;
        bool flag;
        FrameSpec spec;
        FilterStatus expected;
    };
    const Case cases[] = {
        {"flag off", false, {.width = 2, .height = 2, .camera = &camera}, kFilterPassThrough},
        {"record without a camera", true, {.width = 2, .height = 2}, kFilterPassThrough},
        {"raw format has no layout", true, {.width = 2, .height = 2, .imageFormat = cvfmtRaw8, .camera = &camera},
         kFilterNoLayoutForRegion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built for each case because the flag is a constructor argument; the fixture's filter
        // always has it on.
        CvAutoExposure exposure(c.flag);
        exposure.Init(2, 2);
        // Bright enough to matter: if these samples were measured, 200 would raise the exposure to
        // about 1250, so an exposure of 1000 proves that no step took place.
        samples = {200, 200, 200, 200};
        CvInImageBufferStruct in = testing::MakeInput(c.spec, samples);
        EXPECT_EQ(exposure.Process(&in, nullptr), c.expected);
        EXPECT_EQ(camera.exposure, 1000u);
        EXPECT_EQ(camera.updates, 0);
    }
}

TEST_F(AutoExposureFilterTest, RegionOutsideTheFrameLeavesTheExposure) {
    // A search whose grab failed leaves its region in the filter; here one
    // that starts right of and one below a 2 x 2 frame.
    const FrameRegion regions[] = {{2, 0, 2, 2}, {0, 5, 2, 2}};
    for (const FrameRegion& r : regions) {
        // The failed search runs on a camera of its own. The fixture's camera therefore still has
        // its first exposure and no updates when the frame arrives.
        FakeFilterCamera refusing = CameraAt(1000, 1, 1'000'000);
        refusing.grabStatus = kCamHalFailure;
        ASSERT_EQ(filter.CalculateExposure(r.x, r.y, r.width, r.height, &refusing), kCamHalFailure);
        // Makes sure the failed search really left its region behind; otherwise the frame below
        // would not test a region outside it.
        ASSERT_EQ(filter.GetRegion().x, r.x);
        // Init is not called in between, so the region left by the search is the one in force.
        EXPECT_EQ(Run({.width = 2, .height = 2, .camera = &camera}, {200, 200, 200, 200}), kFilterPassThrough);
        EXPECT_EQ(camera.exposure, 1000u);
        EXPECT_EQ(camera.updates, 0);
    }
}

TEST_F(AutoExposureFilterTest, RegionLargerThanTheFrameMeasuresThePartInside) {
    // The region is far larger than the 2 x 1 frame that follows.
    filter.Init(100, 100);
    EXPECT_EQ(Run({.width = 2, .height = 1, .imageFormat = cvfmtMono8, .camera = &camera}, {125, 3}),
              kFilterPassThrough);
    // The part inside has the maximum 125, hence 1000 x 250 / 125. A region refused as a whole
    // would have left 1000.
    EXPECT_EQ(camera.exposure, 2000u);
}

// A Bayer scene whose samples follow the camera's exposure: sample =
// exposure x sensitivity of its colour x brightness of the spot / 10,
// clipped to 8 bits. Pattern 5 (red, green / green, blue).
std::unique_ptr<CvExImage> RenderScene(const FakeFilterCamera& camera, std::uint32_t width, std::uint32_t height) {
    // Indexed by (y mod 2) x 2 + x mod 2, so the order must match the mosaic's colour pattern.
    constexpr double kSensitivity[] = {0.6, 1.0, 1.0, 0.8};  // red, green, green, blue
    std::vector<std::uint8_t> bytes(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rises from 0.3 at the top left to 1.0 at the bottom right. Width and height must add
            // up to more than 2, or this divides by zero.
            const double spot = 0.3 + 0.7 * (x + y) / (width + height - 2);
            const double v = static_cast<double>(camera.exposure) * kSensitivity[(y % 2) * 2 + x % 2] * spot / 10;
            // Clipped before the conversion, because converting a double beyond the range of the
            // target type is undefined.
            bytes[y * width + x] = static_cast<std::uint8_t>(std::min(255.0, v));
        }
    }
    return testing::MakeImage({.width = width, .height = height, .camera = nullptr}, bytes);
}

// Runs whole searches on a camera that renders an 8 x 8 scene from its current exposure, so that
// every step changes what the next grab sees.
class AutoExposureSearchTest : public ::testing::Test {
protected:
    AutoExposureSearchTest() {
        camera = CameraAt(1000, 100, 100'000);
        // A depth that differs from the 8-bit samples of the scene, so that the tests can check
        // that it is back after a search.
        camera.bitDepth = 12;
        camera.render = [](const FakeFilterCamera& c) { return RenderScene(c, 8, 8); };
    }

    FakeFilterCamera camera;
    CvAutoExposure search{false};
};

TEST_F(AutoExposureSearchTest, ConvergesOnTheSceneThroughTheBayerPipeline) {
    CvImagePipeline pipeline;
    pipeline.Setup(8, 8);
    CvBayerInterpolation bayer(CvBayerInterpolation::kAlgorithmLinear, cvfmtRgb24);
    pipeline.AddFilter(&bayer);
    // The scene is a mosaic; with this pipeline the search can turn it into a colour frame and let
    // the brightest colour decide.
    camera.bayerPipeline = &pipeline;

    ASSERT_EQ(search.CalculateExposure(0, 0, 8, 8, &camera), kCamSuccess);
    EXPECT_LE(camera.grabs, CvAutoExposure::kMaxPasses);
    // The brightest (green) sample of the scene now sits just below full scale.
    const auto frame = RenderScene(camera, 8, 8);
    // Rendered anew at the exposure the search ended with, so the check does not depend on the
    // last frame it grabbed.
    const auto* data = static_cast<const std::uint8_t*>(frame->GetImageData());
    const std::uint8_t brightest = *std::max_element(data, data + 64);
    // The brightest sample is the green at x + y = 13: its spot is 0.3 + 0.7 x 13 / 14 = 0.95, so
    // it reads 0.095 x exposure. The two bounds therefore accept exposures from 2474 to 2684; the
    // search starts at 1000, where it reads 95.
    EXPECT_GE(brightest, 235);
    EXPECT_LT(brightest, 255);
    // The camera's own settings come back.
    EXPECT_EQ(camera.bitDepth, 12u);
    EXPECT_FALSE(search.GetCalculateValuesOnAllFrames());
    // The region stays in the filter after the search, while the flag goes back to its former
    // value.
    EXPECT_EQ(search.GetRegion().width, 8u);
}

TEST_F(AutoExposureSearchTest, StopsAtTheFirstSmallChangeOrAfterTenPasses) {
    struct Case {
        const char* what;
        std::uint8_t sample;  // every frame
        int grabs;
    };
    // A sample of 245 asks for 250 / 245, about 1.02 times the exposure, which counts as settled.
    // A saturated frame asks for a quarter each time, which is never a small change, so only the
    // limit on passes ends that search.
    const Case cases[] = {
        {"245: up by 2 %, settled at once", 245, 1},
        {"saturated every time: never settles", 255, CvAutoExposure::kMaxPasses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Large enough for ten quarterings: about 950,000 remains, far above the minimum of 1. At
        // the minimum the exposure would stop changing and the search could settle early.
        FakeFilterCamera flat = CameraAt(1'000'000'000'000, 1, 10'000'000'000'000);
        flat.render = [&c](const FakeFilterCamera&) {
            return testing::MakeImage({.width = 2, .height = 2, .imageFormat = cvfmtMono8},
                                      std::vector<std::uint8_t>(4, c.sample));
        };
        EXPECT_EQ(search.CalculateExposure(0, 0, 2, 2, &flat), kCamSuccess);
        EXPECT_EQ(flat.grabs, c.grabs);
    }
}

TEST_F(AutoExposureSearchTest, FilterWheelCycleIsStoppedDuringTheSearchAndRestoredAfter) {
    camera.cycleMode = true;
    camera.startColour = cvColourPatternBlue;
    camera.redExposure = 50'000;
    camera.blueExposure = 150;
    // Notes the cycle mode at every grab, since its value after the search cannot show what it was
    // during it.
    std::vector<bool> cycleDuringGrabs;
    camera.render = [&cycleDuringGrabs](const FakeFilterCamera& c) {
        cycleDuringGrabs.push_back(c.cycleMode);
        return testing::MakeImage({.width = 2, .height = 2, .imageFormat = cvfmtMono8},
                                  std::vector<std::uint8_t>(4, 245));
    };
    ASSERT_EQ(search.CalculateExposure(0, 0, 2, 2, &camera), kCamSuccess);
    // The single entry checks two things: the cycle was off, and one grab was enough.
    EXPECT_EQ(cycleDuringGrabs, std::vector<bool>{false});
    // One pass: 1000 -> 1020 (1000 x 250 / 245); red and blue move by the
    // same 20.
    EXPECT_EQ(camera.exposure, 1020u);
    // The monochrome step writes its own result, 1020, into red and blue as well. These values can
    // only come from the exposures held before the search, moved by 20.
    EXPECT_EQ(camera.redExposure, 50'020u);
    EXPECT_EQ(camera.blueExposure, 170u);
    EXPECT_TRUE(camera.cycleMode);
    EXPECT_EQ(camera.startColour, cvColourPatternBlue);
}

TEST_F(AutoExposureSearchTest, RestoredRedAndBlueStayWithinTheCameraLimits) {
    // Saturated frames for ten passes, each a quarter of the exposure: the
    // last pass lowers it by about 2.9 million. A blue exposure of 150 moved
    // by that would wrap below zero; it stops at the camera's minimum.
    FakeFilterCamera wheel = CameraAt(1'000'000'000'000, 1, 10'000'000'000'000);
    wheel.cycleMode = true;
    wheel.blueExposure = 150;
    // So large that the same shift leaves it far above the minimum: red shows the plain move, blue
    // the limit.
    wheel.redExposure = 9'000'000'000'000;
    wheel.render = [](const FakeFilterCamera&) {
        return testing::MakeImage({.width = 2, .height = 2, .imageFormat = cvfmtMono8},
                                  std::vector<std::uint8_t>(4, 255));
    };
    ASSERT_EQ(search.CalculateExposure(0, 0, 2, 2, &wheel), kCamSuccess);
    EXPECT_EQ(wheel.grabs, CvAutoExposure::kMaxPasses);
    // The exact minimum is expected; a wrapped difference would be a huge number instead.
    EXPECT_EQ(wheel.blueExposure, wheel.minExposure);
    EXPECT_LT(wheel.redExposure, 9'000'000'000'000u);
}

TEST_F(AutoExposureSearchTest, RefusedOrFailedSearchesGiveTheCameraItsSettingsBack) {
    struct Case {
        const char* what;
        FrameRegion region;
        CameraStatus grab;
        CameraStatus expected;
        int grabs;
    };
    // The grab counts show when each search gives up. An empty region is refused before any frame
    // is taken. A region starting at column 8 is refused only once a frame has arrived, since the
    // scene's columns run from 0 to 7. A failed grab hands its own status to the caller.
    const Case cases[] = {
        {"empty region", {0, 0, 0, 8}, kCamSuccess, kCamOutOfRange, 0},
        {"region starting outside the frame", {8, 0, 4, 4}, kCamSuccess, kCamOutOfRange, 1},
        {"grab fails", {0, 0, 8, 8}, kCamHalFailure, kCamHalFailure, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the fixture's camera, so the count, the grab status and the wheel
        // settings are set again for each one.
        camera.grabs = 0;
        camera.grabStatus = c.grab;
        camera.cycleMode = true;
        camera.startColour = cvColourPatternRed;
        EXPECT_EQ(search.CalculateExposure(c.region.x, c.region.y, c.region.width, c.region.height, &camera),
                  c.expected);
        EXPECT_EQ(camera.grabs, c.grabs);
        // Still the starting value, so no exposure step was left behind by a search that failed.
        EXPECT_EQ(camera.exposure, 1000u);
        EXPECT_EQ(camera.bitDepth, 12u);
        EXPECT_TRUE(camera.cycleMode);
        EXPECT_EQ(camera.startColour, cvColourPatternRed);
        EXPECT_FALSE(search.GetCalculateValuesOnAllFrames());
    }
}

}  // namespace
}  // namespace CV
