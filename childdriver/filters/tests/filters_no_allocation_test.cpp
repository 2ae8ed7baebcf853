// Running the filters on frames allocates nothing once they are set up: this
// program counts every allocation through the global operator new and the
// primitive library's allocator. It can also make operator new fail, which
// is how a HAL semaphore fails to come into being.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "childdriver/filters/cv_auto_exposure.h"
#include "childdriver/filters/cv_auto_white_balance.h"
#include "childdriver/filters/cv_bayer_interpolation.h"
#include "childdriver/filters/cv_rgb_filter_wheel.h"
#include "childdriver/filters/cv_vantrel_ratio_correction.h"
#include "childdriver/filters/tests/filter_test_support.h"
#include "childdriver/primitives/alloc_hooks.h"
#include "childdriver/primitives/prim_ops.h"

namespace {
std::atomic<long> g_allocations{0};
std::atomic<bool> g_failNew{false};

void* CountedAllocate(std::size_t bytes) {
    ++g_allocations;
    return std::malloc(bytes);
}
void* CountedAllocateZeroed(std::size_t count, std::size_t size) {
    ++g_allocations;
    return std::calloc(count, size);
}
void* CountedReallocate(void* block, std::size_t bytes) {
    ++g_allocations;
    return std::realloc(block, bytes);
}
const PrimAllocHooks kCountedHooks = {CountedAllocate, CountedAllocateZeroed, CountedReallocate, std::free};
}  // namespace

void* operator new(std::size_t n) {
    ++g_allocations;
    if (g_failNew.load()) throw std::bad_alloc();
    if (void* p = std::malloc(n != 0 ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
    const long before = g_allocations.load();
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
    EXPECT_EQ(g_allocations.load() - before, 0);
}

// Allocations the resize primitive makes for its own work tables when it
// enlarges a w/2 x h/2 plane of T to w x h: it builds them on every call.
template <class T, class Resize>
long ResizeTableAllocations(std::int32_t w, std::int32_t h, PrimInterpolation kind, Resize resize) {
    std::vector<T> quarter(static_cast<std::size_t>(w / 2) * (h / 2), 1);
    std::vector<T> full(static_cast<std::size_t>(w) * h);
    const PrimSize qs{w / 2, h / 2};
    const long before = g_allocations.load();
    EXPECT_EQ(resize(quarter.data(), qs, static_cast<std::int32_t>(qs.width * sizeof(T)), PrimRect{0, 0, qs.width, qs.height},
                     full.data(), static_cast<std::int32_t>(w * sizeof(T)), PrimSize{w, h}, 2.0, 2.0, kind),
              PRIM_OK);
    return g_allocations.load() - before;
}

TEST(FiltersNoAllocation, BayerFramesAllocateNothingBeyondTheResizeTables) {
    // The work planes are made by Init and reused by every frame: a frame
    // costs no allocation of the filter's own. The resize primitive still
    // builds its position and weight tables on each of its three calls per
    // frame; those are counted apart so that the filter's share is exactly 0.
    constexpr std::uint32_t kWidth = 64;
    constexpr std::uint32_t kHeight = 32;
    struct Case {
        std::uint16_t algorithm;
        PrimInterpolation kind;
        std::uint32_t inputFormat;
        std::uint32_t outputFormat;
    };
    const Case cases[] = {
        {2, PRIM_INTER_NEAREST, cvfmtBayer8, cvfmtRgb24}, {1, PRIM_INTER_LINEAR, cvfmtBayer8, cvfmtBgrx32},
        {4, PRIM_INTER_CUBIC, cvfmtBayer8, cvfmtRgbPlane8}, {1, PRIM_INTER_LINEAR, cvfmtBayer16, cvfmtRgb48},
        {4, PRIM_INTER_CUBIC, cvfmtBayer16, cvfmtRgbPlane16},
    };
    std::vector<std::uint8_t> mosaic(kWidth * kHeight * 2, 100);
    std::vector<std::uint8_t> output(kWidth * kHeight * 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputFormat);
        CvBayerInterpolation bayer(c.algorithm, static_cast<std::uint16_t>(c.outputFormat));
        bayer.Init(kWidth, kHeight);
        CvOutImageBufferStruct out;
        out.data = output.data();
        out.capacity = static_cast<std::uint32_t>(output.size());
        testing::FrameSpec spec{.width = kWidth, .height = kHeight, .imageFormat = c.inputFormat};
        CvInImageBufferStruct in = testing::MakeInput(spec, mosaic);

        prim::ScopedAllocHooks counted(kCountedHooks);
        const long perResize = c.inputFormat == cvfmtBayer8
                                   ? ResizeTableAllocations<std::uint8_t>(kWidth, kHeight, c.kind, prim_resize_8u_c1)
                                   : ResizeTableAllocations<std::uint16_t>(kWidth, kHeight, c.kind, prim_resize_16u_c1);
        const long before = g_allocations.load();
        constexpr int kFrames = 4;
        for (int frame = 0; frame < kFrames; ++frame) ASSERT_EQ(bayer.Process(&in, &out), kFilterWrote);
        EXPECT_EQ(g_allocations.load() - before, kFrames * 3 * perResize);
    }
}

TEST(FilterWheelSemaphore, AWheelWhoseSemaphoreFailedAnswersWithTheHalFailure) {
    // The semaphore's holder cannot be made: every wait fails, and the
    // filter answers with the camera status of the HAL failure (any failure
    // but 24 and 39 gives 9) instead of touching its state unlocked.
    g_failNew = true;
    CvRGBFilterWheel wheel(cvfmtRgb24);
    g_failNew = false;
    ::testing::internal::CaptureStdout();
    wheel.Init(2, 1);
    ::testing::internal::GetCapturedStdout();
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
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(wheel.Process(&in, &out), kCamHalFailure);
    EXPECT_FALSE(::testing::internal::GetCapturedStdout().empty());
}

}  // namespace
}  // namespace CV
