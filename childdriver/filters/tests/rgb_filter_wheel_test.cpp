// The RGB filter wheel: collecting one exposure of each colour, holding the
// incomplete frames back and packing the cycle into one colour frame.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "childdriver/filters/cv_rgb_filter_wheel.h"
#include "childdriver/filters/tests/filter_test_support.h"
#include "childdriver/image/cv_image_pipeline.h"

namespace CV {
namespace {

using testing::FakeFilterCamera;
using testing::FrameSpec;
using testing::GuardedOutput;

// Two tests below also use these codes as sample values, and their expected pixels rely on red
// being 0, green 1 and blue 3.
constexpr std::uint16_t kRed = cvColourPatternRed;
constexpr std::uint16_t kGreen = cvColourPatternGreen;
constexpr std::uint16_t kBlue = cvColourPatternBlue;

// Feeds single exposures to one wheel, which keeps its stored colours and its place in the cycle
// from one call to the next, so the order of the Feed calls is what each test is about. The camera
// starts out as a filter wheel camera whose cycles begin with red, and the buffers take exposures
// of up to 4 x 4 pixels.
class RGBFilterWheelTest : public ::testing::Test {
protected:
    RGBFilterWheelTest() : wheel(cvfmtRgbPlane8) {
        camera.imageFormat = cvCameraImageFormatRGBFilterWheel;
        camera.startColour = kRed;
        wheel.Init(4, 4);
    }

    // One exposure of colour with these samples (8-bit unless 16-bit
    // samples are given), width x 1 pixels.
    FilterStatus Feed(std::uint16_t colour, std::vector<std::uint8_t> samples, std::uint16_t bitDepth = 8) {
        FrameSpec spec{.width = static_cast<std::uint32_t>(samples.size() / (bitDepth == 8 ? 1 : 2)),
                       .height = 1,
                       .bitDepth = bitDepth,
                       .imageFormat = bitDepth == 8 ? cvfmtMono8 : cvfmtMono16,
                       .colourPattern = colour,
                       .camera = &camera};
        // Must follow the spec, which takes its width from samples.size() before the vector is
        // moved away. Keeping each exposure in the fixture leaves its bytes valid after the call.
        frames.push_back(std::move(samples));
        CvInImageBufferStruct in = testing::MakeInput(spec, frames.back());
        return wheel.Process(&in, &out.record());
    }

    FakeFilterCamera camera;
    CvRGBFilterWheel wheel;
    GuardedOutput out{64};
    std::vector<std::vector<std::uint8_t>> frames;
};

TEST_F(RGBFilterWheelTest, FramesOfCamerasWithoutTheWheelPassThroughAndStoreNothing) {
    camera.imageFormat = cvCameraImageFormatMonochrome;
    EXPECT_EQ(Feed(kRed, {1, 2}), kFilterPassThrough);
    EXPECT_EQ(Feed(kGreen, {1, 2}), kFilterPassThrough);
    EXPECT_EQ(Feed(kBlue, {1, 2}), kFilterPassThrough);
    // Nothing was stored: with the wheel on, blue alone completes nothing.
    camera.imageFormat = cvCameraImageFormatRGBFilterWheel;
    std::vector<std::uint8_t> bytes(1000);
    FrameSpec spec{.width = 1000, .height = 1, .colourPattern = kBlue, .camera = &camera};
    CvInImageBufferStruct in = testing::MakeInput(spec, bytes);
    // If red and green had been stored, this blue frame would complete a cycle and need 3000 bytes
    // for three planes. The answer is the input's own size instead.
    EXPECT_EQ(wheel.GetNeededOutputBufferSize(&in), 1000u);
}

TEST_F(RGBFilterWheelTest, HoldsFramesBackUntilTheCycleStartsAndCompletes) {
    EXPECT_EQ(Feed(kGreen, {20, 21}), kFilterKeptBack);  // before the start colour: not started
    EXPECT_EQ(Feed(kRed, {10, 11}), kFilterKeptBack);    // starts the cycle
    EXPECT_EQ(Feed(kGreen, {20, 21}), kFilterKeptBack);
    EXPECT_EQ(Feed(kBlue, {30, 31}), kFilterWrote);
    EXPECT_EQ(out.Written(), (std::vector<std::uint8_t>{10, 11, 20, 21, 30, 31}));
}

// The refused exposures carry values from 97 to 99, so any of them that replaced a stored colour
// would show up in the packed frame.
TEST_F(RGBFilterWheelTest, OutOfOrderColoursAreHeldBackWithoutOverwritingTheCycle) {
    EXPECT_EQ(Feed(kRed, {10, 11}), kFilterKeptBack);
    EXPECT_EQ(Feed(kRed, {99, 99}), kFilterKeptBack);   // green expected
    EXPECT_EQ(Feed(kBlue, {98, 98}), kFilterKeptBack);  // green expected
    EXPECT_EQ(Feed(kGreen, {20, 21}), kFilterKeptBack);
    EXPECT_EQ(Feed(kGreen, {97, 97}), kFilterKeptBack);  // blue expected
    EXPECT_EQ(Feed(kBlue, {30, 31}), kFilterWrote);
    EXPECT_EQ(out.Written(), (std::vector<std::uint8_t>{10, 11, 20, 21, 30, 31}));
}

// With green as the start colour the cycle runs green, blue, red, and the first red is ignored.
// The order of arrival does not affect the packing: the red plane still comes first.
TEST_F(RGBFilterWheelTest, CyclesBeginWithTheCamerasStartColour) {
    camera.startColour = kGreen;
    EXPECT_EQ(Feed(kRed, {10, 11}), kFilterKeptBack);
    EXPECT_EQ(Feed(kGreen, {20, 21}), kFilterKeptBack);
    EXPECT_EQ(Feed(kBlue, {30, 31}), kFilterKeptBack);
    EXPECT_EQ(Feed(kRed, {10, 11}), kFilterWrote);
    EXPECT_EQ(out.Written(), (std::vector<std::uint8_t>{10, 11, 20, 21, 30, 31}));
}

TEST_F(RGBFilterWheelTest, PacksTheCycleIntoEachOutputFormat) {
    struct Case {
        std::uint32_t format;
        std::uint16_t bitDepth;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {cvfmtRgbPlane8, 8, {10, 11, 20, 21, 30, 31}},
        {cvfmtBgr24, 8, {30, 20, 10, 31, 21, 11}},
        {cvfmtXrgb32, 8, {255, 10, 20, 30, 255, 11, 21, 31}},
        {cvfmtBgrx32, 8, {30, 20, 10, 255, 31, 21, 11, 255}},
        {cvfmtRgb24, 8, {10, 20, 30, 11, 21, 31}},
        {cvfmtRgbPlane16, 16, testing::Bytes16({1000, 1001, 2000, 2001, 3000, 3001})},
        {cvfmtRgb48, 16, testing::Bytes16({1000, 2000, 3000, 1001, 2001, 3001})},
    };
    // One wheel serves all cases. A finished cycle leaves it expecting red again, so the format
    // can be switched between cycles without a Reset.
    for (const Case& c : cases) {
        wheel.SetOutputFormat(c.format);
        const bool deep = c.bitDepth == 16;
        ASSERT_EQ(Feed(kRed, deep ? testing::Bytes16({1000, 1001}) : std::vector<std::uint8_t>{10, 11}, c.bitDepth),
                  kFilterKeptBack);
        ASSERT_EQ(Feed(kGreen, deep ? testing::Bytes16({2000, 2001}) : std::vector<std::uint8_t>{20, 21}, c.bitDepth),
                  kFilterKeptBack);
        ASSERT_EQ(Feed(kBlue, deep ? testing::Bytes16({3000, 3001}) : std::vector<std::uint8_t>{30, 31}, c.bitDepth),
                  kFilterWrote)
            << c.format;
        EXPECT_EQ(out.Written(), c.expected) << c.format;
        EXPECT_EQ(out.record().size, c.expected.size()) << c.format;
        EXPECT_EQ(out.record().imageFormat, c.format);
        EXPECT_EQ(out.record().width, 2u);
        EXPECT_EQ(out.record().height, 1u);
        EXPECT_EQ(wheel.GetOutputFormat(), c.format);
    }
}

TEST_F(RGBFilterWheelTest, FormatsItCannotPackKeepTheStoredExposures) {
    struct Case {
        const char* what;
        std::uint32_t format;
    };
    // 13 has no packing; 7 and 10 need 16-bit exposures.
    for (const Case& c : {Case{"format 13", cvfmtRgbx32}, Case{"16-bit planes of 8-bit exposures", cvfmtRgbPlane16},
                          Case{"16-bit pixels of 8-bit exposures", cvfmtRgb48}}) {
        // A new wheel for each case, since a cycle that cannot be packed leaves its exposures
        // behind and would affect the next case.
        CvRGBFilterWheel fresh(static_cast<std::uint16_t>(c.format));
        fresh.Init(4, 4);
        // The output is shared by the cases, and the previous one left a finished frame's size in
        // it.
        out.record().size = 0;
        std::vector<std::vector<std::uint8_t>> kept;
        auto feed = [&](std::uint16_t colour, std::vector<std::uint8_t> samples) {
            kept.push_back(std::move(samples));
            FrameSpec spec{.width = 2, .height = 1, .colourPattern = colour, .camera = &camera};
            CvInImageBufferStruct in = testing::MakeInput(spec, kept.back());
            return fresh.Process(&in, &out.record());
        };
        ASSERT_EQ(feed(kRed, {10, 11}), kFilterKeptBack);
        ASSERT_EQ(feed(kGreen, {20, 21}), kFilterKeptBack);
        EXPECT_EQ(feed(kBlue, {30, 31}), kFilterCannotProduce) << c.what;
        EXPECT_EQ(out.record().size, 0u) << c.what;
        // The exposures and counts stay: the next red completes a new frame.
        fresh.SetOutputFormat(cvfmtRgb24);
        // After blue the wheel expects red, and green and blue are still stored, so this one
        // exposure is enough. The pixels combine the new 12 and 13 with the old 20, 21 and 30, 31.
        EXPECT_EQ(feed(kRed, {12, 13}), kFilterWrote) << c.what;
        EXPECT_EQ(out.Written(), (std::vector<std::uint8_t>{12, 20, 30, 13, 21, 31})) << c.what;
    }
}

TEST_F(RGBFilterWheelTest, ResetDuringACycleWaitsForTheStartColourAgain) {
    EXPECT_EQ(Feed(kRed, {10, 11}), kFilterKeptBack);
    EXPECT_EQ(Feed(kGreen, {20, 21}), kFilterKeptBack);
    wheel.Reset();
    // Without the Reset this blue would have completed the cycle. Now it is held back, and none of
    // the values from before the Reset reach the frame that is finally packed.
    EXPECT_EQ(Feed(kBlue, {30, 31}), kFilterKeptBack);
    EXPECT_EQ(Feed(kRed, {40, 41}), kFilterKeptBack);
    EXPECT_EQ(Feed(kGreen, {50, 51}), kFilterKeptBack);
    EXPECT_EQ(Feed(kBlue, {60, 61}), kFilterWrote);
    EXPECT_EQ(out.Written(), (std::vector<std::uint8_t>{40, 41, 50, 51, 60, 61}));
}

// Asking for the size stores nothing: blue is asked about twice, and green is still the next
// colour accepted in between. The size follows the frame asked about, 1000 pixels at 4 bytes each,
// and not the 2-pixel exposures already stored.
TEST_F(RGBFilterWheelTest, AsksForRoomOnlyForTheFrameThatCompletesACycle) {
    wheel.SetOutputFormat(cvfmtXrgb32);
    std::vector<std::uint8_t> bytes(1000);
    FrameSpec spec{.width = 1000, .height = 1, .colourPattern = kBlue, .camera = &camera};
    CvInImageBufferStruct blue = testing::MakeInput(spec, bytes);
    ASSERT_EQ(Feed(kRed, {10, 11}), kFilterKeptBack);
    EXPECT_EQ(wheel.GetNeededOutputBufferSize(&blue), 1000u);
    ASSERT_EQ(Feed(kGreen, {20, 21}), kFilterKeptBack);
    EXPECT_EQ(wheel.GetNeededOutputBufferSize(&blue), 4000u);
}

TEST_F(RGBFilterWheelTest, RefusesWhatDoesNotFitAndWritesNothingPastTheOutput) {
    // An exposure larger than the buffers (set up for 4 x 4 pixels, 2 bytes
    // each) is refused before it is stored.
    EXPECT_EQ(Feed(kRed, std::vector<std::uint8_t>(33, 1)), kPipelineBadArgument);
    // So is one whose input holds less than its frame.
    std::vector<std::uint8_t> shortFrame(3, 1);
    FrameSpec spec{.width = 4, .height = 1, .colourPattern = kRed, .camera = &camera};
    CvInImageBufferStruct in = testing::MakeInput(spec, shortFrame);
    EXPECT_EQ(wheel.Process(&in, &out.record()), kPipelineBadArgument);

    // A packed frame larger than the output is not written; the cycle stays.
    GuardedOutput small(5, 0xEE);
    ASSERT_EQ(Feed(kRed, {10, 11}), kFilterKeptBack);
    ASSERT_EQ(Feed(kGreen, {20, 21}), kFilterKeptBack);
    std::vector<std::uint8_t> blue = {30, 31};
    FrameSpec blueSpec{.width = 2, .height = 1, .colourPattern = kBlue, .camera = &camera};
    CvInImageBufferStruct blueIn = testing::MakeInput(blueSpec, blue);
    EXPECT_EQ(wheel.Process(&blueIn, &small.record()), kFilterOutputTooSmall);
    EXPECT_EQ(small.record().size, 0u);
    EXPECT_TRUE(small.GuardIntact());
    EXPECT_EQ(small.data()[0], 0xEE);
    // Blue was stored even though the packed frame did not fit, so the next red completes a frame
    // with 30 and 31 in it.
    EXPECT_EQ(Feed(kRed, {12, 13}), kFilterWrote);
    EXPECT_EQ(out.Written(), (std::vector<std::uint8_t>{12, 13, 20, 21, 30, 31}));
}

// Disable leaves the wheel without usable buffers, and Enable is enough to make it accept frames
// again at the earlier size. A wheel that was never set up reports the same status until
// AllocateBuffers has been called.
TEST_F(RGBFilterWheelTest, WithoutBuffersFramesAreRefused) {
    wheel.Disable();
    EXPECT_FALSE(wheel.IsEnabled());
    EXPECT_EQ(Feed(kRed, {10, 11}), kFilterBuffersMissing);
    wheel.Enable();
    EXPECT_EQ(Feed(kRed, {10, 11}), kFilterKeptBack);
    EXPECT_EQ(Feed(kGreen, {20, 21}), kFilterKeptBack);
    EXPECT_EQ(Feed(kBlue, {30, 31}), kFilterWrote);

    CvRGBFilterWheel never(cvfmtRgb24);
    std::vector<std::uint8_t> bytes = {1, 2};
    FrameSpec spec{.width = 2, .height = 1, .colourPattern = kRed, .camera = &camera};
    CvInImageBufferStruct in = testing::MakeInput(spec, bytes);
    EXPECT_EQ(never.Process(&in, &out.record()), kFilterBuffersMissing);
    EXPECT_TRUE(never.AllocateBuffers(2, 1));
    EXPECT_EQ(never.Process(&in, &out.record()), kFilterKeptBack);
}

TEST(RGBFilterWheelPipelineTest, DeliversOnePackedFramePerCycle) {
    FakeFilterCamera camera;
    camera.imageFormat = cvCameraImageFormatRGBFilterWheel;
    camera.startColour = kRed;
    CvRGBFilterWheel wheel(cvfmtRgb24);
    CvImagePipeline pipeline;
    pipeline.Setup(3, 2);
    pipeline.AddFilter(&wheel);

    const std::uint16_t colours[] = {kRed, kGreen, kBlue, kRed, kGreen, kBlue};
    int delivered = 0;
    for (int i = 0; i < 6; ++i) {
        std::vector<std::uint8_t> samples(6);
        // The value encodes cycle, colour and pixel. In the second cycle red runs from 100 to 105,
        // green from 110 to 115 and blue from 130 to 135, so a sample from the wrong cycle, plane
        // or position can be told apart.
        for (std::uint8_t p = 0; p < 6; ++p) samples[p] = static_cast<std::uint8_t>(100 * (i / 3) + 10 * colours[i] + p);
        FrameSpec spec{.width = 3, .height = 2, .imageFormat = cvfmtMono8, .colourPattern = colours[i],
                       .camera = &camera};
        std::unique_ptr<CvExImage> image = testing::MakeImage(spec, samples);
        // Starts as true so that the check for held-back frames proves the pipeline cleared it.
        bool ready = true;
        const FilterStatus status = pipeline.ProcessImage(image.get(), &ready);
        if (i % 3 != 2) {
            EXPECT_EQ(status, kFilterKeptBack);
            EXPECT_FALSE(ready);
            continue;
        }
        ++delivered;
        ASSERT_EQ(status, kFilterWrote);
        ASSERT_TRUE(ready);
        EXPECT_EQ(image->GetImageFormat(), cvfmtRgb24);
        // 3 x 2 pixels at 3 bytes each. The image that brought in the 6-byte blue exposure now
        // holds the packed frame.
        EXPECT_EQ(image->GetImageSize(), 18u);
        EXPECT_EQ(image->GetWidth(), 3u);
        EXPECT_EQ(image->GetHeight(), 2u);
        const auto* packed = static_cast<const std::uint8_t*>(image->GetImageData());
        const std::uint8_t base = static_cast<std::uint8_t>(100 * (i / 3));
        for (std::uint8_t p = 0; p < 6; ++p) {
            EXPECT_EQ(packed[3 * p + 0], base + 0 + p);
            EXPECT_EQ(packed[3 * p + 1], base + 10 + p);
            EXPECT_EQ(packed[3 * p + 2], base + 30 + p);
        }
    }
    EXPECT_EQ(delivered, 2);
}

TEST(RGBFilterWheelThreadsTest, ResetAndFormatChangesFromAnotherThreadKeepFramesConsistent) {
    FakeFilterCamera camera;
    camera.imageFormat = cvCameraImageFormatRGBFilterWheel;
    CvRGBFilterWheel wheel(cvfmtRgb24);
    wheel.Init(2, 1);
    std::atomic<bool> done{false};
    std::thread other([&] {
        for (int i = 0; !done.load(); ++i) {
            wheel.Reset();
            // Both formats take three bytes a pixel, so the 6-byte output is large enough
            // whichever one is in force when a cycle completes.
            wheel.SetOutputFormat(i % 2 == 0 ? cvfmtRgb24 : cvfmtBgr24);
        }
    });
    GuardedOutput out(6);
    const std::uint16_t cycle[] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 600; ++i) {
        std::vector<std::uint8_t> samples = {static_cast<std::uint8_t>(cycle[i % 3]), 7};
        FrameSpec spec{.width = 2, .height = 1, .colourPattern = cycle[i % 3], .camera = &camera};
        CvInImageBufferStruct in = testing::MakeInput(spec, samples);
        const FilterStatus status = wheel.Process(&in, &out.record());
        // A Reset in the middle of a cycle may only cause more frames to be held back; it must not
        // turn into an error status.
        ASSERT_TRUE(status == kFilterKeptBack || status == kFilterWrote) << status;
        if (status == kFilterWrote) {
            // Whatever the format, the frame holds one sample of each colour.
            const std::vector<std::uint8_t> pixel(out.data(), out.data() + 3);
            // The first sample of each exposure is its colour code, so an RGB pixel reads 0, 1, 3
            // and a BGR pixel 3, 1, 0. Anything else would mean a colour missing, stored twice or
            // packed half in each order.
            EXPECT_TRUE(pixel == (std::vector<std::uint8_t>{0, 1, 3}) || pixel == (std::vector<std::uint8_t>{3, 1, 0}));
        }
    }
    // The other thread loops until it sees this flag, so it has to be set before join, which would
    // otherwise wait forever.
    done = true;
    other.join();
    EXPECT_TRUE(out.GuardIntact());
}

}  // namespace
}  // namespace CV
