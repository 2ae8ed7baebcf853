// Running the filters on frames allocates nothing once they are set up: this
// program counts every allocation through the global operator new and the
// primitive library's allocator. It can also make operator new fail, which
// is how a HAL semaphore fails to come into being.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "childdriver/filters/cv_auto_exposure.h"
#include "childdriver/filters/cv_auto_white_balance.h"
#include "childdriver/filters/cv_bayer_interpolation.h"
#include "childdriver/filters/cv_rgb_filter_wheel.h"
#include "childdriver/filters/cv_vantrel_ratio_correction.h"
#include "childdriver/filters/tests/filter_test_support.h"
#include "childdriver/primitives/alloc_hooks.h"
#include "childdriver/primitives/prim_ops.h"
#include "common/testing/allocation_counter.h"
#include "platform/debug_output/debug_output.h"

namespace {

using orva::testing::AllocationCount;
using orva::testing::CountAllocation;

// The primitive library's allocations join the count of operator new.
void* CountedAllocate(std::size_t bytes) {
    CountAllocation(bytes);
    return std::malloc(bytes);
}
void* CountedAllocateZeroed(std::size_t count, std::size_t size) {
    CountAllocation(count * size);
    return std::calloc(count, size);
}
void* CountedReallocate(void* block, std::size_t bytes) {
    CountAllocation(bytes);
    return std::realloc(block, bytes);
}
const PrimAllocHooks kCountedHooks = {CountedAllocate, CountedAllocateZeroed, CountedReallocate,
                                      std::free};

}  // namespace

namespace CV {
namespace {

TEST(FiltersNoAllocation, ProcessingFramesAllocatesNothing) {
    testing::FakeFilterCamera vantrel;
    vantrel.model = kVantrelModel;
    vantrel.ccdWidth = 2048;
    testing::FakeFilterCamera wheelCamera;
    wheelCamera.imageFormat = cvCameraImageFormatRGBFilterWheel;

    CvVantrelRatioCorrection ratio;
    CvRGBFilterWheel wheel(cvfmtRgb24);
    wheel.Init(64, 32);
    auto balance = std::make_unique<CvAutoWhiteBalance>();
    // Auto exposure commits on the camera on every frame; the fakes record
    // each commit in room made here.
    CvAutoExposure autoExposure(true);
    autoExposure.Init(64, 32);
    vantrel.committed.reserve(16);
    wheelCamera.committed.reserve(16);
    std::vector<std::uint8_t> bayer(64 * 32, 100);
    std::vector<std::uint8_t> colour(64 * 32 * 3, 100);
    std::vector<std::uint8_t> output(64 * 32 * 6);
    CvOutImageBufferStruct out;
    out.data = output.data();
    out.capacity = static_cast<std::uint32_t>(output.size());

    prim::ScopedAllocHooks counted(kCountedHooks);
    AllocationCount count;
    for (int frame = 0; frame < 6; ++frame) {
        testing::FrameSpec rtv{.width = 64, .height = 16, .colourPattern = 5, .rtv = true, .camera = &vantrel};
        CvInImageBufferStruct rtvIn = testing::MakeInput(rtv, bayer);
        ASSERT_EQ(ratio.Process(&rtvIn, &out), kFilterWrote);
        testing::FrameSpec binned{.width = 64, .height = 32, .binning = 2, .camera = &vantrel};
        CvInImageBufferStruct binnedIn = testing::MakeInput(binned, bayer);
        ASSERT_EQ(ratio.Process(&binnedIn, &out), kFilterWrote);

        const std::uint16_t colours[] = {cvColourPatternRed, cvColourPatternGreen, cvColourPatternBlue};
        testing::FrameSpec exposure{.width = 64, .height = 32, .imageFormat = cvfmtMono8,
                                    .colourPattern = colours[frame % 3], .camera = &wheelCamera};
        CvInImageBufferStruct exposureIn = testing::MakeInput(exposure, bayer);
        const FilterStatus packed = wheel.Process(&exposureIn, &out);
        ASSERT_TRUE(packed == kFilterWrote || packed == kFilterKeptBack);

        testing::FrameSpec rgb{.width = 64, .height = 32, .imageFormat = cvfmtRgb24, .camera = &wheelCamera};
        CvInImageBufferStruct rgbIn = testing::MakeInput(rgb, colour);
        out.imageFormat = cvfmtRgb24;
        ASSERT_EQ(balance->Process(&rgbIn, &out), kFilterWrote);
        ASSERT_EQ(autoExposure.Process(&rgbIn, &out), kFilterPassThrough);
        testing::FrameSpec mosaic{.width = 64, .height = 32, .camera = &vantrel};
        CvInImageBufferStruct mosaicIn = testing::MakeInput(mosaic, bayer);
        ASSERT_EQ(autoExposure.Process(&mosaicIn, &out), kFilterPassThrough);
    }
    EXPECT_EQ(count.Stop(), 0u) << "sizes: " << count.FirstSizes();
}

TEST(FiltersNoAllocation, BayerFramesAllocateNothingOnceTheirShapeIsPrepared) {
    // Init allocates the work planes and prepares the resize for its frame
    // size; a frame of another size, algorithm or sample width prepares the
    // resize once. Every later frame of that shape allocates nothing, through
    // operator new or the primitive allocator.
    constexpr std::uint32_t kWidth = 64;
    constexpr std::uint32_t kHeight = 32;
    struct Case {
        const char* what;
        std::uint16_t algorithm;
        std::uint32_t inputFormat;
        std::uint32_t outputFormat;
        std::uint32_t frameHeight;     // frames may be smaller than the Init size
        std::uint16_t nextAlgorithm;   // set after the first frames
        std::uint32_t initFormat = 0;  // the output format at Init, if another
    };
    const Case cases[] = {
        {"nearest", 2, cvfmtBayer8, cvfmtRgb24, kHeight, 2},
        {"linear into four-byte pixels", 1, cvfmtBayer8, cvfmtBgrx32, kHeight, 1},
        {"cubic, planar", 4, cvfmtBayer8, cvfmtRgbPlane8, kHeight, 4},
        {"linear 16-bit", 1, cvfmtBayer16, cvfmtRgb48, kHeight, 1},
        {"cubic 16-bit, planar", 4, cvfmtBayer16, cvfmtRgbPlane16, kHeight, 4},
        {"frames smaller than the Init size", 1, cvfmtBayer8, cvfmtRgb24, kHeight / 2, 1},
        {"algorithm changed between frames", 1, cvfmtBayer8, cvfmtRgb24, kHeight, 4},
        {"16-bit frames after an 8-bit format at Init", 0, cvfmtBayer16, cvfmtRgb48, kHeight, 2, cvfmtRgb24},
    };
    std::vector<std::uint8_t> mosaic(kWidth * kHeight * 2, 100);
    std::vector<std::uint8_t> output(kWidth * kHeight * 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t initFormat = c.initFormat != 0 ? c.initFormat : c.outputFormat;
        CvBayerInterpolation bayer(c.algorithm, static_cast<std::uint16_t>(initFormat));
        bayer.Init(kWidth, kHeight);
        bayer.SetOutputFormat(c.outputFormat);
        CvOutImageBufferStruct out;
        out.data = output.data();
        out.capacity = static_cast<std::uint32_t>(output.size());
        testing::FrameSpec spec{.width = kWidth, .height = c.frameHeight, .imageFormat = c.inputFormat};
        CvInImageBufferStruct in = testing::MakeInput(spec, mosaic);

        prim::ScopedAllocHooks counted(kCountedHooks);
        for (const std::uint16_t algorithm : {c.algorithm, c.nextAlgorithm}) {
            bayer.SetAlgorithm(algorithm);
            ASSERT_EQ(bayer.Process(&in, &out), kFilterWrote);  // may prepare the resize
            AllocationCount count;
            constexpr int kFrames = 4;
            for (int frame = 0; frame < kFrames; ++frame) ASSERT_EQ(bayer.Process(&in, &out), kFilterWrote);
            EXPECT_EQ(count.Stop(), 0u) << "sizes: " << count.FirstSizes();
        }
    }
}

TEST(FiltersNoAllocation, BayerFramesOfTheInitShapeAllocateNothingFromTheFirst) {
    CvBayerInterpolation bayer(1, cvfmtRgb24);
    bayer.Init(64, 32);
    std::vector<std::uint8_t> mosaic(64 * 32, 100);
    std::vector<std::uint8_t> output(64 * 32 * 3);
    CvOutImageBufferStruct out;
    out.data = output.data();
    out.capacity = static_cast<std::uint32_t>(output.size());
    testing::FrameSpec spec{.width = 64, .height = 32};
    CvInImageBufferStruct in = testing::MakeInput(spec, mosaic);
    prim::ScopedAllocHooks counted(kCountedHooks);
    AllocationCount count;
    ASSERT_EQ(bayer.Process(&in, &out), kFilterWrote);
    EXPECT_EQ(count.Stop(), 0u) << "sizes: " << count.FirstSizes();
}

TEST(FilterWheelSemaphore, AWheelWhoseSemaphoreFailedAnswersWithTheHalFailure) {
    // The semaphore's holder cannot be made: every wait fails, and the
    // filter answers with the camera status of the HAL failure (any failure
    // but 24 and 39 gives 9) instead of touching its state unlocked.
    if (!orva::testing::kCountsAllocations) GTEST_SKIP() << "operator new is the runtime's here";
    std::optional<CvRGBFilterWheel> made;
    {
        const orva::testing::FailingNew failing;
        made.emplace(cvfmtRgb24);
    }
    CvRGBFilterWheel& wheel = *made;
    orva::dbgout::ScopedCapture messages;
    wheel.Init(2, 1);
    testing::FakeFilterCamera camera;
    camera.imageFormat = cvCameraImageFormatRGBFilterWheel;
    std::vector<std::uint8_t> samples = {1, 2};
    testing::FrameSpec spec{.width = 2, .height = 1, .imageFormat = cvfmtMono8, .colourPattern = 0,
                            .camera = &camera};
    CvInImageBufferStruct in = testing::MakeInput(spec, samples);
    std::vector<std::uint8_t> output(6);
    CvOutImageBufferStruct out;
    out.data = output.data();
    out.capacity = 6;
    messages.Clear();
    EXPECT_EQ(wheel.Process(&in, &out), kCamHalFailure);
    EXPECT_FALSE(messages.Messages().empty());
}

}  // namespace
}  // namespace CV
