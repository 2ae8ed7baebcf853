// White balance: the scale tables applied to each colour format, and the
// grey-world computation of the scales from a camera's frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "childdriver/filters/cv_auto_white_balance.h"
#include "childdriver/filters/cv_vantrel_ratio_correction.h"
#include "childdriver/filters/tests/filter_test_support.h"
#include "childdriver/primitives/alloc_hooks.h"

namespace CV {
namespace {

using testing::FakeFilterCamera;
using testing::FrameSpec;
using testing::GuardedOutput;

// Fixture for the tests that apply the scale tables. A test hands raw bytes to Run, which builds
// the input record, asks for the output format and calls Process; the GuardedOutput of the test
// then shows what was written and what was left alone.
class WhiteBalanceTest : public ::testing::Test {
protected:
    // The camera must be a colour one here: Process passes frames through when the record's camera
    // is monochrome, so without this line the scaling tests would depend on the fake camera's own
    // default.
    WhiteBalanceTest() { camera.imageFormat = cvCameraImageFormatBayer; }

    // Runs the filter on a frame of the given format; the output record
    // asks for that format.
    FilterStatus Run(std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint16_t bitDepth,
                     std::vector<std::uint8_t> bytes, GuardedOutput& out) {
        // The bytes move into a member so that they stay alive for the whole call and the input
        // record can be built over them.
        input = std::move(bytes);
        FrameSpec spec{.width = width, .height = height, .bitDepth = bitDepth, .imageFormat = format,
                       .camera = &camera};
        CvInImageBufferStruct in = testing::MakeInput(spec, input);
        // Process goes by the format already in the output record as well as by the frame's. If
        // that is no colour format the frame passes through, so it has to be set before the call.
        out.record().imageFormat = format;
        return balance->Process(&in, &out.record());
    }

    FakeFilterCamera camera;
    std::unique_ptr<CvAutoWhiteBalance> balance = std::make_unique<CvAutoWhiteBalance>();
    std::vector<std::uint8_t> input;
};

TEST_F(WhiteBalanceTest, NewFilterScalesEveryLayoutByItsDefaultScales) {
    // One pixel: red 100 becomes 116 (x 1.16), green 30 stays, blue 50
    // becomes 94 (x 1.88); a filler byte 7 is left alone.
    struct Case {
        std::uint32_t format;
        std::vector<std::uint8_t> in;
        std::vector<std::uint8_t> expected;
    };
    // With a single pixel the planar layout has the same bytes as RGB24, so its case only shows
    // that the format is accepted. How far apart the planes lie is checked by the two-pixel planar
    // case of the 16-bit test.
    const Case cases[] = {
        {cvfmtRgbPlane8, {100, 30, 50}, {116, 30, 94}},
        {cvfmtBgr24, {50, 30, 100}, {94, 30, 116}},
        {cvfmtXrgb32, {7, 100, 30, 50}, {7, 116, 30, 94}},
        {cvfmtBgrx32, {50, 30, 100, 7}, {94, 30, 116, 7}},
        {cvfmtRgb24, {100, 30, 50}, {116, 30, 94}},
        {cvfmtRgbx32, {100, 30, 50, 7}, {116, 30, 94, 7}},
    };
    for (const Case& c : cases) {
        GuardedOutput out(16);
        // The scales are never set in this test, so the result shows that a new filter already has
        // its tables filled.
        ASSERT_EQ(Run(c.format, 1, 1, 8, c.in, out), kFilterWrote) << c.format;
        EXPECT_EQ(out.Written(), c.expected) << c.format;
        EXPECT_EQ(out.record().imageFormat, c.format);
        EXPECT_EQ(out.record().width, 1u);
        EXPECT_EQ(out.record().height, 1u);
    }
}

TEST_F(WhiteBalanceTest, SixteenBitLayoutsUseTheSixteenBitTables) {
    struct Case {
        std::uint32_t format;
        std::vector<std::uint16_t> in;
        std::vector<std::uint16_t> expected;
    };
    // The planar case holds two reds, two greens, two blues, so the blue 1000 at index 4 becomes
    // 1880 while the red 1000 at index 0 becomes 1160. The interleaved case has the same samples
    // in pixel order.
    const Case cases[] = {
        {cvfmtRgbPlane16, {1000, 65535, 500, 7, 1000, 65535}, {1160, 65535, 500, 7, 1880, 65535}},
        {cvfmtRgb48, {1000, 500, 1000, 65535, 7, 65535}, {1160, 500, 1880, 65535, 7, 65535}},
    };
    for (const Case& c : cases) {
        GuardedOutput out(32);
        // The depth is 12, yet samples of 65535 go in and come out unchanged: the lookup covers
        // the full 16-bit range and does not stop at 4095.
        ASSERT_EQ(Run(c.format, 2, 1, 12, testing::Bytes16(c.in), out), kFilterWrote) << c.format;
        EXPECT_EQ(testing::Samples16(out.data(), c.expected.size()), c.expected) << c.format;
    }
}

TEST_F(WhiteBalanceTest, TopOfTheRangeKeepsItsValue) {
    GuardedOutput out(16);
    // The red 254 of the second pixel would be 254 x 1.16 = 294.6 and is held at 255. Level 0
    // stays 0 under every scale used here.
    ASSERT_EQ(Run(cvfmtRgb24, 2, 1, 8, {255, 255, 255, 254, 0, 0}, out), kFilterWrote);
    EXPECT_EQ(out.Written(), (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 0}));

    // A scale below 1 shows that the top level is a special case and not just the result of
    // clamping: 254 becomes 127, but 255 stays 255 instead of falling to about half.
    balance->SetRedScale(0.5f);
    EXPECT_EQ(balance->GetRedScale(), 0.5f);
    ASSERT_EQ(Run(cvfmtRgb24, 2, 1, 8, {254, 0, 0, 255, 0, 0}, out), kFilterWrote);
    EXPECT_EQ(out.Written(), (std::vector<std::uint8_t>{127, 0, 0, 255, 0, 0}));
}

TEST_F(WhiteBalanceTest, AScaleThatIsNotANumberMapsEveryLevelToTheTop) {
    // NaN fails every ordered comparison, so a clamp cannot be relied on to bring it into range by
    // itself. The rule fixed here is that such a scale sends each tested level to the top, even
    // level 0.
    balance->SetRedScale(std::numeric_limits<float>::quiet_NaN());
    // A negative scale gives products below zero, which end at 0: green 10 and green 200 both come
    // out as 0.
    balance->SetGreenScale(-2.0f);
    GuardedOutput out(16);
    ASSERT_EQ(Run(cvfmtRgb24, 2, 1, 8, {0, 10, 0, 100, 200, 0}, out), kFilterWrote);
    EXPECT_EQ(out.Written(), (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0}));
    // The setters must reach the 16-bit tables as well as the 8-bit ones: red 3 goes to 65535 and
    // green 4 to 0 with no further call in between.
    ASSERT_EQ(Run(cvfmtRgb48, 1, 1, 16, testing::Bytes16({3, 4, 0}), out), kFilterWrote);
    EXPECT_EQ(testing::Samples16(out.data(), 3), (std::vector<std::uint16_t>{65535, 0, 0}));
}

TEST_F(WhiteBalanceTest, FramesItDoesNotApplyToAreLeftAlone) {
    struct Case {
        const char* what;
        std::uint16_t cameraFormat;
        std::uint32_t frameFormat;
        std::uint32_t outFormat;
        std::uint16_t bitDepth;
        FilterStatus expected;
    };
    // Two refusals are told apart. Pass-through means the filter has nothing to do with the frame,
    // because of the camera or the requested format; no layout means a colour output was asked for
    // but the format does not fit the bit depth or the frame.
    const Case cases[] = {
        {"monochrome camera", cvCameraImageFormatMonochrome, cvfmtRgb24, cvfmtRgb24, 8, kFilterPassThrough},
        {"output format not a colour format", cvCameraImageFormatBayer, cvfmtBayer8, cvfmtBayer8, 8,
         kFilterPassThrough},
        {"16-bit layout at 8 bits", cvCameraImageFormatBayer, cvfmtRgb48, cvfmtRgb48, 8, kFilterFormatHasNoLayout},
        {"8-bit layout at 12 bits", cvCameraImageFormatBayer, cvfmtXrgb32, cvfmtXrgb32, 12,
         kFilterFormatHasNoLayout},
        {"Bayer frame under a colour output format", cvCameraImageFormatBayer, cvfmtBayer8, cvfmtRgb24, 8,
         kFilterFormatHasNoLayout},
    };
    for (const Case& c : cases) {
        camera.imageFormat = c.cameraFormat;
        // A 2 x 2 frame needs at most 24 bytes in these formats, that is 4 pixels of 6 bytes, so
        // 48 bytes rule out a refusal for short input.
        input.assign(48, 100);
        FrameSpec spec{.width = 2, .height = 2, .bitDepth = c.bitDepth, .imageFormat = c.frameFormat,
                       .camera = &camera};
        CvInImageBufferStruct in = testing::MakeInput(spec, input);
        GuardedOutput out(64, 0xEE);
        out.record().imageFormat = c.outFormat;
        EXPECT_EQ(balance->Process(&in, &out.record()), c.expected) << c.what;
        // A size of 0 and the untouched fill byte together show that neither the record nor the
        // data was changed on these paths.
        EXPECT_EQ(out.record().size, 0u) << c.what;
        EXPECT_EQ(out.data()[0], 0xEE) << c.what;
    }
}

TEST_F(WhiteBalanceTest, RefusesShortInputAndSmallOutputWithoutWriting) {
    GuardedOutput shortIn(64, 0xEE);
    // Four RGB24 pixels need 12 bytes. One byte less on the input side is a bad argument, while
    // one byte less on the output side has a status of its own.
    EXPECT_EQ(Run(cvfmtRgb24, 2, 2, 8, std::vector<std::uint8_t>(11, 100), shortIn), kPipelineBadArgument);
    EXPECT_EQ(shortIn.data()[0], 0xEE);

    GuardedOutput small(11, 0xEE);
    EXPECT_EQ(Run(cvfmtRgb24, 2, 2, 8, std::vector<std::uint8_t>(12, 100), small), kFilterOutputTooSmall);
    EXPECT_EQ(small.data()[0], 0xEE);
    EXPECT_TRUE(small.GuardIntact());
}

// Allocations through the primitive library fail.
void* FailAllocate(std::size_t) { return nullptr; }
void* FailAllocateZeroed(std::size_t, std::size_t) { return nullptr; }
void* FailReallocate(void*, std::size_t) { return nullptr; }
// Only the allocating entries fail. The free entry stays std::free, so a release made while these
// hooks are installed still has a working function to call.
const PrimAllocHooks kNoMemory = {FailAllocate, FailAllocateZeroed, FailReallocate, std::free};

TEST_F(WhiteBalanceTest, AFailedLookupFailsTheFrame) {
    // 16-bit frames of more than 6400 pixels take a table block from the
    // primitive allocator; without memory the frame must not be delivered.
    const std::uint32_t width = 100;
    // 100 x 80 gives 8000 pixels, which is above the 6400 from which the table block is needed. A
    // smaller frame would not reach the failing allocation, and the test would lose its point.
    const std::uint32_t height = 80;
    for (std::uint32_t format : {cvfmtRgbPlane16, cvfmtRgb48}) {
        const std::vector<std::uint16_t> samples(std::size_t{width} * height * 3, 1000);
        // Three 16-bit samples per pixel make 6 bytes, 48000 in all, so the output is large enough
        // and the failure can only come from the lookup.
        GuardedOutput out(width * height * 6);
        // The hooks reach only the primitive library. The vectors built inside this scope, such as
        // the one from Bytes16, still get their memory.
        prim::ScopedAllocHooks noMemory(kNoMemory);
        EXPECT_EQ(Run(format, width, height, 16, testing::Bytes16(samples), out), kFilterCannotProduce) << format;
        EXPECT_EQ(out.record().size, 0u);
    }

    // Through a pipeline in the post-processing order (the ratio correction
    // passes this camera's frames through): the frame is not ready and its
    // samples are the ones it came with.
    CvVantrelRatioCorrection ratio;
    // Declared after the ratio filter, the pipeline is destroyed before it, so the raw pointer it
    // was given stays valid for its whole life.
    CvImagePipeline pipeline;
    pipeline.Setup(width, height);
    pipeline.AddFilter(&ratio);
    pipeline.AddFilter(balance.get());
    const std::vector<std::uint16_t> samples(std::size_t{width} * height * 3, 1000);
    FrameSpec spec{.width = width, .height = height, .bitDepth = 16, .imageFormat = cvfmtRgb48, .camera = &camera};
    std::unique_ptr<CvExImage> image = testing::MakeImage(spec, testing::Bytes16(samples));
    // It starts as true so that the false expected below proves that the pipeline cleared it on
    // failure.
    bool ready = true;
    {
        // The inner block ends the failing hooks before the second ProcessImage, which must have
        // memory again.
        prim::ScopedAllocHooks noMemory(kNoMemory);
        EXPECT_EQ(pipeline.ProcessImage(image.get(), &ready), kFilterCannotProduce);
    }
    EXPECT_FALSE(ready);
    // All samples are compared, since a lookup that failed partway could leave some channels
    // scaled and others not.
    EXPECT_EQ(testing::Samples16(static_cast<const std::uint8_t*>(image->GetImageData()), samples.size()), samples);

    // With memory the same frame is balanced.
    ASSERT_EQ(pipeline.ProcessImage(image.get(), &ready), kFilterWrote);
    EXPECT_TRUE(ready);
    EXPECT_EQ(testing::Samples16(static_cast<const std::uint8_t*>(image->GetImageData()), 3),
              (std::vector<std::uint16_t>{1160, 1000, 1880}));
}

// ---- Grey world ------------------------------------------------------------

// Colour frames of a scene whose red, green and blue samples the test
// chooses per pixel, in RGB24.
std::unique_ptr<CvExImage> Rgb24Frame(std::uint32_t width, std::uint32_t height,
                                      const std::function<std::array<std::uint8_t, 3>(std::uint32_t, std::uint32_t)>& pixel,
                                      CvFilterCamera* camera) {
    // Pixels are appended row by row, three bytes each and without row padding, so the result has
    // width x height x 3 bytes.
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto rgb = pixel(x, y);
            bytes.insert(bytes.end(), rgb.begin(), rgb.end());
        }
    }
    FrameSpec spec{.width = width, .height = height, .imageFormat = cvfmtRgb24, .camera = camera};
    return testing::MakeImage(spec, bytes);
}

// Fixture for the scale computation. Preprocess grabs frames from the fake camera, whose render
// callback makes each one, runs them through the camera's Bayer pipeline and measures a region.
// The tests then read the means, the scales and the camera's counts of grabs and exposure updates.
class GreyWorldTest : public ::testing::Test {
protected:
    GreyWorldTest() {
        // The camera's Bayer pipeline: the ratio correction, which passes
        // frames of this (non-Vantrel) camera through.
        bayer.Setup(64, 48);
        bayer.AddFilter(&ratio);
        // Preprocess uses the pipeline the camera points to, so it must be set up; the last test
        // of this file shows the computation stopping at one that is not.
        camera.bayerPipeline = &bayer;
    }

    void RenderFlat(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        // The colours are captured by value because the callback is stored and runs long after
        // RenderFlat has returned. The inner lambda may capture by reference, as it is only used
        // during the Rgb24Frame call.
        camera.render = [r, g, b](const FakeFilterCamera& cam) {
            return Rgb24Frame(8, 6, [&](std::uint32_t, std::uint32_t) { return std::array<std::uint8_t, 3>{r, g, b}; },
                              const_cast<FakeFilterCamera*>(&cam));
        };
    }

    FakeFilterCamera camera;
    CvVantrelRatioCorrection ratio;
    CvImagePipeline bayer;
    // Held by pointer so that a test can replace it between cases and start each from the default
    // scales.
    std::unique_ptr<CvAutoWhiteBalance> balance = std::make_unique<CvAutoWhiteBalance>();
};

TEST_F(GreyWorldTest, ScalesMatchRedAndBlueToGreen) {
    struct Case {
        std::uint8_t r, g, b;
        float redScale, blueScale;
        int grabs;  // 1 when the means are balanced at once, else all six
    };
    // The scales are green over red and green over blue: 150 / 100 = 1.5 and 150 / 200 = 0.75.
    // This camera's frames do not react to the scales, so unequal means stay unequal and all grabs
    // are used up.
    const Case cases[] = {
        {100, 150, 200, 1.5f, 0.75f, 6},  // 200 lies outside 80 to 199
        {120, 120, 120, 1.0f, 1.0f, 1},
    };
    for (const Case& c : cases) {
        balance = std::make_unique<CvAutoWhiteBalance>();
        camera.grabs = 0;
        RenderFlat(c.r, c.g, c.b);
        EXPECT_EQ(balance->Preprocess(0, 0, 8, 6, &camera), kCamSuccess);
        EXPECT_EQ(balance->GetRedScale(), c.redScale);
        // Green is the reference channel, so its scale is 1 whatever the means are.
        EXPECT_EQ(balance->GetGreenScale(), 1.0f);
        EXPECT_EQ(balance->GetBlueScale(), c.blueScale);
        EXPECT_EQ(balance->GetRedMean(), c.r);
        EXPECT_EQ(balance->GetGreenMean(), c.g);
        EXPECT_EQ(balance->GetBlueMean(), c.b);
        EXPECT_EQ(camera.grabs, c.grabs);
        EXPECT_EQ(camera.updates, 0);  // not a filter-wheel camera
    }
}

TEST_F(GreyWorldTest, GreySceneWithUnequalChannelSensitivitiesEndsWithinOnePercent) {
    // A grey ramp seen through sensitivities red 0.7, green 1.0, blue 0.55:
    // the scales must undo them (green / red and green / blue).
    const double sensitivity[3] = {0.7, 1.0, 0.55};
    camera.render = [&](const FakeFilterCamera& cam) {
        return Rgb24Frame(64, 48, [&](std::uint32_t x, std::uint32_t y) {
            const double grey = 60.0 + 2.0 * x + 1.5 * y;
            std::array<std::uint8_t, 3> rgb{};
            for (int c = 0; c < 3; ++c) rgb[c] = static_cast<std::uint8_t>(std::lround(grey * sensitivity[c]));
            return rgb;
        }, const_cast<FakeFilterCamera*>(&cam));
    };
    ASSERT_EQ(balance->Preprocess(0, 0, 64, 48, &camera), kCamSuccess);
    // The tolerance is one percent of the expected scale, about 0.014 on 1.43 for red. Exact
    // equality is out of reach because each sample is rounded to a byte.
    EXPECT_NEAR(balance->GetRedScale(), 1.0 / 0.7, 0.01 / 0.7);
    EXPECT_NEAR(balance->GetBlueScale(), 1.0 / 0.55, 0.01 / 0.55);
    EXPECT_EQ(balance->GetGreenScale(), 1.0f);
}

TEST_F(GreyWorldTest, FilterWheelCamerasTakeTheScalesIntoTheirExposures) {
    // Brightness follows each colour's exposure; sensitivities red 0.5,
    // green 1.0, blue 0.8 at 120 per millisecond of green.
    camera.imageFormat = cvCameraImageFormatRGBFilterWheel;
    // Equal exposures to begin with, so the differences in the first frame come from the
    // sensitivities alone.
    camera.redExposure = camera.exposure = camera.blueExposure = 1'000'000;
    // The callback reads the exposures from the camera on each grab, which closes the loop:
    // exposures committed after one frame change the brightness of the next.
    camera.render = [](const FakeFilterCamera& cam) {
        const auto level = [](double sensitivity, std::uint64_t exposure) {
            return static_cast<std::uint8_t>(std::min(255.0, std::floor(120.0 * sensitivity * exposure / 1e6)));
        };
        const std::array<std::uint8_t, 3> rgb = {level(0.5, cam.redExposure), level(1.0, cam.exposure),
                                                 level(0.8, cam.blueExposure)};
        return Rgb24Frame(8, 6, [&](std::uint32_t, std::uint32_t) { return rgb; }, const_cast<FakeFilterCamera*>(&cam));
    };
    ASSERT_EQ(balance->Preprocess(0, 0, 8, 6, &camera), kCamSuccess);
    // First frame: means 60, 120, 96 (60 is too dark): red x 2, blue x 1.25.
    // Second frame: 120, 120, 120, balanced.
    EXPECT_EQ(camera.grabs, 2);
    // Two updates for two grabs: the balanced second frame commits its exposures too. The
    // assertion stops the test before committed[0] is read if there were none.
    ASSERT_EQ(camera.updates, 2);
    // The entries are red, green, blue. Green keeps its exposure; red is doubled by 120 / 60 and
    // blue lengthened by 120 / 96 = 1.25.
    EXPECT_EQ(camera.committed[0], (std::array<std::uint64_t, 3>{2'000'000, 1'000'000, 1'250'000}));
    EXPECT_NEAR(static_cast<double>(camera.redExposure) / camera.exposure, 1.0 / 0.5, 0.01 * 2.0);
    EXPECT_NEAR(static_cast<double>(camera.blueExposure) / camera.exposure, 1.0 / 0.8, 0.01 * 1.25);
    // The correction is already in the exposures, so the scales go to 1. Leaving them at 2 and
    // 1.25 would apply it a second time.
    EXPECT_EQ(balance->GetRedScale(), 1.0f);
    EXPECT_EQ(balance->GetBlueScale(), 1.0f);
}

TEST_F(GreyWorldTest, DarkFramesKeepTheScales) {
    struct Case {
        std::uint8_t r, g, b;
    };
    // A mean of 0 in red or blue would make the ratio a division by zero, and a green mean of 0
    // would make both scales 0. One black channel is therefore enough to keep the old values, and
    // the call still succeeds.
    for (const Case& c : {Case{0, 0, 0}, Case{0, 120, 120}, Case{120, 0, 120}, Case{120, 120, 0}}) {
        balance = std::make_unique<CvAutoWhiteBalance>();
        // Chosen so that the case also covers the exposures, which are only updated for this kind
        // of camera.
        camera.imageFormat = cvCameraImageFormatRGBFilterWheel;
        camera.updates = 0;
        RenderFlat(c.r, c.g, c.b);
        EXPECT_EQ(balance->Preprocess(0, 0, 8, 6, &camera), kCamSuccess);
        EXPECT_EQ(balance->GetRedScale(), CvAutoWhiteBalance::kDefaultRedScale);
        EXPECT_EQ(balance->GetGreenScale(), CvAutoWhiteBalance::kDefaultGreenScale);
        EXPECT_EQ(balance->GetBlueScale(), CvAutoWhiteBalance::kDefaultBlueScale);
        EXPECT_EQ(camera.updates, 0);  // the exposures stay too
    }
    // The tables still hold the default scales.
    GuardedOutput out(16);
    std::vector<std::uint8_t> pixel = {100, 100, 100};
    FrameSpec spec{.width = 1, .height = 1, .imageFormat = cvfmtRgb24, .camera = &camera};
    CvInImageBufferStruct in = testing::MakeInput(spec, pixel);
    out.record().imageFormat = cvfmtRgb24;
    // The camera is still a filter-wheel one here, so this shows as well that Process applies the
    // tables to frames of such a camera.
    ASSERT_EQ(balance->Process(&in, &out.record()), kFilterWrote);
    EXPECT_EQ(out.Written(), (std::vector<std::uint8_t>{116, 100, 188}));
}

TEST_F(GreyWorldTest, RegionsAreClippedToTheFrame) {
    // The two rightmost columns are (100, 150, 200), the rest (10, 10, 10):
    // a region that runs past the right edge measures only those columns.
    camera.render = [](const FakeFilterCamera& cam) {
        return Rgb24Frame(8, 6, [](std::uint32_t x, std::uint32_t) {
            return x >= 6 ? std::array<std::uint8_t, 3>{100, 150, 200} : std::array<std::uint8_t, 3>{10, 10, 10};
        }, const_cast<FakeFilterCamera*>(&cam));
    };
    // The region starts at column 6, row 2 and is cut to columns 6 and 7, rows 2 to 5. Had the
    // dark columns been counted over the full width, the red mean would be about 32 instead of
    // 100.
    ASSERT_EQ(balance->Preprocess(6, 2, 100, 100, &camera), kCamSuccess);
    EXPECT_EQ(balance->GetRedMean(), 100u);
    EXPECT_EQ(balance->GetGreenMean(), 150u);
    EXPECT_EQ(balance->GetBlueMean(), 200u);
    EXPECT_EQ(balance->GetRedScale(), 1.5f);
}

TEST_F(GreyWorldTest, EmptyRegionsAreRefused) {
    RenderFlat(100, 150, 200);
    struct Case {
        const char* what;
        std::uint32_t x, y, width, height;
        int grabs;
    };
    // A zero width or height is refused before anything is grabbed. A start outside the frame can
    // only be seen once a frame has told its size, hence the one grab; 8 and 6 are the first
    // column and row outside.
    const Case cases[] = {
        {"width 0", 0, 0, 0, 6, 0},
        {"height 0", 0, 0, 8, 0, 0},
        {"starts right of the frame", 8, 0, 4, 4, 1},
        {"starts below the frame", 0, 6, 4, 4, 1},
    };
    for (const Case& c : cases) {
        camera.grabs = 0;
        EXPECT_EQ(balance->Preprocess(c.x, c.y, c.width, c.height, &camera), kCamOutOfRange) << c.what;
        EXPECT_EQ(camera.grabs, c.grabs) << c.what;
        // One filter serves all cases, so a refusal that changed the scales would also show in the
        // cases after it.
        EXPECT_EQ(balance->GetRedScale(), CvAutoWhiteBalance::kDefaultRedScale) << c.what;
    }
    EXPECT_EQ(balance->Preprocess(0, 0, 8, 6, nullptr), kCamOutOfRange);
}

TEST_F(GreyWorldTest, FailuresOfTheCameraOrTheFrameAreReturned) {
    // A failed grab ends the computation, and the camera's own status comes back unchanged.
    camera.grabStatus = kCamNoImage;
    EXPECT_EQ(balance->Preprocess(0, 0, 8, 6, &camera), kCamNoImage);

    // A monochrome frame has no colours to measure.
    camera.grabStatus = kCamSuccess;
    camera.render = [](const FakeFilterCamera& cam) {
        FrameSpec spec{.width = 8, .height = 6, .imageFormat = cvfmtMono8, .camera = const_cast<FakeFilterCamera*>(&cam)};
        return testing::MakeImage(spec, std::vector<std::uint8_t>(48, 100));
    };
    // The return value also carries filter and pipeline statuses, not only camera ones, so a
    // caller must not test it against the camera codes alone.
    EXPECT_EQ(balance->Preprocess(0, 0, 8, 6, &camera), kFilterNoLayoutForRegion);
    EXPECT_EQ(balance->GetRedScale(), CvAutoWhiteBalance::kDefaultRedScale);

    // A Bayer pipeline that is not set up stops the computation.
    CvImagePipeline unset;
    camera.bayerPipeline = &unset;
    RenderFlat(100, 150, 200);
    EXPECT_EQ(balance->Preprocess(0, 0, 8, 6, &camera), kPipelineNotSetUp);
}

}  // namespace
}  // namespace CV
