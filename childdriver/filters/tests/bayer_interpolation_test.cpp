// Bayer interpolation: the 2 x 2 worked frames, whole frames of every phase
// and colour format against a slow reference, the refusals, and primitive
// failures that must fail the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "childdriver/filters/cv_bayer_interpolation.h"
#include "childdriver/filters/tests/filter_test_support.h"
#include "childdriver/image/cv_image_pipeline.h"
#include "childdriver/primitives/alloc_hooks.h"
#include "childdriver/primitives/prim_ops.h"
#include "childdriver/primitives/tests/prim_test_support.h"

namespace CV {
namespace {

using testing::FrameSpec;
using testing::GuardedOutput;

// Every algorithm setting with the resize kind it must use.
struct AlgorithmKind {
    // The setting as it is passed to the filter's constructor.
    std::uint16_t algorithm;
    PrimInterpolation kind;
};
// Each entry sits at the index equal to its setting, and the large-frame test picks entries 1, 2
// and 4 by index, so the order matters. Settings 0, 1 and 3 share the linear resize.
constexpr AlgorithmKind kAlgorithms[] = {
    {0, PRIM_INTER_LINEAR}, {1, PRIM_INTER_LINEAR}, {2, PRIM_INTER_NEAREST},
    {3, PRIM_INTER_LINEAR}, {4, PRIM_INTER_CUBIC},
};

FilterStatus Convert(CvBayerInterpolation& bayer, const FrameSpec& spec, std::vector<std::uint8_t>& bytes,
                 GuardedOutput& out) {
    // No output format is set here, unlike in the white balance tests: this filter takes it from
    // its constructor and writes it into the record itself. The bytes must outlive the call.
    CvInImageBufferStruct in = testing::MakeInput(spec, bytes);
    return bayer.Process(&in, &out.record());
}

TEST(BayerWorkedFrame, EveryAlgorithmGivesTheFlatColourOfTheBlock) {
    // Samples 10, 20 / 30, 40. Pattern 5: red 10, green (20 >> 1) + (30 >> 1)
    // = 25, blue 40; pattern 8 swaps red and blue. Every pixel of the 2 x 2
    // output is that colour.
    struct Case {
        std::uint16_t pattern;
        std::uint32_t format;
        std::vector<std::uint8_t> pixel;
    };
    // The second case shows the filler byte, which is 255 and comes first in XRGB. Pattern 8 swaps
    // only red and blue, as the green samples sit on the same diagonal in both patterns.
    const Case cases[] = {
        {cvColourPatternBayerRG, cvfmtRgb24, {10, 25, 40}},
        {cvColourPatternBayerRG, cvfmtXrgb32, {255, 10, 25, 40}},
        {cvColourPatternBayerBG, cvfmtRgb24, {40, 25, 10}},
    };
    // A 2 x 2 block gives quarter planes of a single sample, and enlarging one sample yields that
    // same value by nearest, linear or cubic. One expected colour therefore serves all settings.
    for (const AlgorithmKind& a : kAlgorithms) {
        for (const Case& c : cases) {
            SCOPED_TRACE("algorithm " + std::to_string(a.algorithm) + " pattern " + std::to_string(c.pattern) +
                         " format " + std::to_string(c.format));
            CvBayerInterpolation bayer(a.algorithm, static_cast<std::uint16_t>(c.format));
            // Init makes the work planes and must come before Process; without it the frame is
            // refused with kFilterBuffersMissing.
            bayer.Init(2, 2);
            std::vector<std::uint8_t> mosaic = {10, 20, 30, 40};
            GuardedOutput out(64);
            ASSERT_EQ(Convert(bayer, {.width = 2, .height = 2, .colourPattern = c.pattern}, mosaic, out), kFilterWrote);
            std::vector<std::uint8_t> expected;
            for (int p = 0; p < 4; ++p) expected.insert(expected.end(), c.pixel.begin(), c.pixel.end());
            EXPECT_EQ(out.Written(), expected);
            // Four pixels of three or four bytes, so 12 or 16.
            EXPECT_EQ(out.record().size, 4 * c.pixel.size());
            EXPECT_EQ(out.record().imageFormat, c.format);
            EXPECT_EQ(out.record().width, 2u);
            EXPECT_EQ(out.record().height, 2u);
        }
    }
}

// The slow reference: quarters read by the colour letters of each phase,
// the greens merged by halves, the planes enlarged (by hand for nearest, by
// the resize primitive for the others) and packed by the letters of each
// format.
const char* PhaseLetters(std::uint32_t pattern) {
    // The letters name the colours of a 2 x 2 block in reading order, so the sample at (x, y) has
    // letter (y % 2) * 2 + x % 2. For pattern 6, position (1, 0) is index 1, which is red.
    switch (pattern) {
        case 5: return "RGGB";
        case 6: return "GRBG";
        case 7: return "GBRG";
        default: return "BGGR";
    }
}

struct FormatPacking {
    std::uint32_t format;
    bool wide;            // 16-bit samples
    bool planar;
    // The loop in ReferenceDemosaic runs to the terminating zero, so the length of the string is
    // also the number of samples per pixel.
    const char* letters;  // per pixel, X = 255
};
// The large-frame test takes entries 4 and 7 as RGB24 and RGB48, so new formats belong at the end.
// The planar entries use their planes in the order red, green, blue and never read the letters.
constexpr FormatPacking kPackings[] = {
    {cvfmtRgbPlane8, false, true, "RGB"}, {cvfmtBgr24, false, false, "BGR"},  {cvfmtXrgb32, false, false, "XRGB"},
    {cvfmtBgrx32, false, false, "BGRX"},  {cvfmtRgb24, false, false, "RGB"},  {cvfmtRgbx32, false, false, "RGBX"},
    {cvfmtRgbPlane16, true, true, "RGB"}, {cvfmtRgb48, true, false, "RGB"},
};

std::vector<std::uint32_t> Enlarge(const std::vector<std::uint32_t>& quarter, std::uint32_t w, std::uint32_t h,
                                   bool wide, PrimInterpolation kind) {
    // The result has the frame's full size, while the quarter has half the width and half the
    // height; both dimensions must therefore be even.
    std::vector<std::uint32_t> full(std::size_t{w} * h);
    if (kind == PRIM_INTER_NEAREST) {
        for (std::uint32_t y = 0; y < h; ++y) {
            // Each quarter sample fills a 2 x 2 block. With w = 4, the pixel (3, 2) reads index 1
            // * 2 + 1 = 3.
            for (std::uint32_t x = 0; x < w; ++x) full[y * w + x] = quarter[(y / 2) * (w / 2) + x / 2];
        }
        return full;
    }
    // For linear and cubic the reference calls the same resize primitive as expected of the
    // filter. The comparison thus checks which kind, sizes and planes the filter uses, not the
    // arithmetic of the resize itself.
    const PrimSize qs{static_cast<std::int32_t>(w / 2), static_cast<std::int32_t>(h / 2)};
    const PrimSize fs{static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    const PrimRect roi{0, 0, qs.width, qs.height};
    if (wide) {
        std::vector<std::uint16_t> src(quarter.begin(), quarter.end());
        std::vector<std::uint16_t> dst(full.size());
        // Row steps are given in bytes, so they are twice the width for 16-bit samples and equal
        // to it in the 8-bit call below.
        EXPECT_EQ(prim_resize_16u_c1(src.data(), qs, qs.width * 2, roi, dst.data(), fs.width * 2, fs, 2.0, 2.0, kind),
                  PRIM_OK);
        return {dst.begin(), dst.end()};
    }
    std::vector<std::uint8_t> src(quarter.begin(), quarter.end());
    std::vector<std::uint8_t> dst(full.size());
    EXPECT_EQ(prim_resize_8u_c1(src.data(), qs, qs.width, roi, dst.data(), fs.width, fs, 2.0, 2.0, kind), PRIM_OK);
    return {dst.begin(), dst.end()};
}

// The expected output samples (bytes or 16-bit values) of a mosaic.
std::vector<std::uint32_t> ReferenceDemosaic(const std::vector<std::uint32_t>& mosaic, std::uint32_t w,
                                             std::uint32_t h, std::uint32_t pattern, const FormatPacking& packing,
                                             PrimInterpolation kind) {
    const char* letters = PhaseLetters(pattern);
    // One entry per 2 x 2 block. Green needs no extra room, because its two samples are merged
    // into one value.
    const std::size_t qn = std::size_t{w / 2} * (h / 2);
    std::vector<std::uint32_t> red(qn), green(qn), blue(qn);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t v = mosaic[y * w + x];
            // All four samples of a block map to the same index: for w = 4, the pixels (2, 0) and
            // (3, 1) both give 1.
            const std::size_t q = (y / 2) * (w / 2) + x / 2;
            switch (letters[(y % 2) * 2 + x % 2]) {
                case 'R': red[q] = v; break;
                case 'B': blue[q] = v; break;
                // Each green is halved before the addition, so the sum cannot exceed the sample
                // range but loses the low bits: 255 and 255 give 127 + 127 = 254. Averaging the
                // sum instead would give 255 and no longer match.
                default: green[q] += v >> 1; break;
            }
        }
    }
    const auto r = Enlarge(red, w, h, packing.wide, kind);
    const auto g = Enlarge(green, w, h, packing.wide, kind);
    const auto b = Enlarge(blue, w, h, packing.wide, kind);
    std::vector<std::uint32_t> out;
    if (packing.planar) {
        // Whole planes follow one another without gaps, each width x height samples long.
        for (const auto* plane : {&r, &g, &b}) out.insert(out.end(), plane->begin(), plane->end());
        return out;
    }
    for (std::size_t i = 0; i < r.size(); ++i) {
        for (const char* c = packing.letters; *c != '\0'; ++c) {
            // Any letter other than R, G or B is filler and becomes 255. The 16-bit formats have
            // none.
            out.push_back(*c == 'R' ? r[i] : *c == 'G' ? g[i] : *c == 'B' ? b[i] : 255);
        }
    }
    return out;
}

// Converts a random width x height mosaic with a filter initialised for
// initWidth x initHeight and compares the whole output with the reference.
void CheckAgainstReference(std::uint32_t width, std::uint32_t height, std::uint32_t initWidth, std::uint32_t initHeight,
                           const FormatPacking& packing, std::uint32_t pattern, const AlgorithmKind& a,
                           std::mt19937& random) {
    // The samples cover the full range of their type, which brings in both the rounding of the
    // greens and the limits of the cubic resize.
    const std::uint32_t top = packing.wide ? 65535 : 255;
    std::vector<std::uint32_t> mosaic(std::size_t{width} * height);
    for (auto& v : mosaic) v = random() % (top + 1);
    std::vector<std::uint8_t> bytes;
    if (packing.wide) {
        bytes = testing::Bytes16({mosaic.begin(), mosaic.end()});
    } else {
        bytes.assign(mosaic.begin(), mosaic.end());
    }
    CvBayerInterpolation bayer(a.algorithm, static_cast<std::uint16_t>(packing.format));
    // The planes may be larger than the frame. Everything in the conversion must then go by the
    // frame's size and not by the size given here.
    bayer.Init(initWidth, initHeight);
    const std::vector<std::uint32_t> expected = ReferenceDemosaic(mosaic, width, height, pattern, packing, a.kind);
    const std::uint32_t outBytes = static_cast<std::uint32_t>(expected.size() * (packing.wide ? 2 : 1));
    // The buffer has exactly the expected size, so a write past the last sample hits the guard
    // checked at the end.
    GuardedOutput out(outBytes);
    // Wide frames claim 12 bits while their samples go up to 65535. The reference uses them whole,
    // so the filter must neither mask nor scale by the bit depth.
    FrameSpec spec{.width = width, .height = height, .bitDepth = packing.wide ? std::uint16_t{12} : std::uint16_t{8},
                   .imageFormat = packing.wide ? cvfmtBayer16 : cvfmtBayer8,
                   .colourPattern = static_cast<std::uint16_t>(pattern)};
    // In a helper, a failed assertion only returns from the helper. The loops of the callers go
    // on, and their SCOPED_TRACE tells which combination failed.
    ASSERT_EQ(Convert(bayer, spec, bytes, out), kFilterWrote);
    EXPECT_EQ(out.record().size, outBytes);
    EXPECT_EQ(out.record().imageFormat, packing.format);
    std::vector<std::uint32_t> got;
    if (packing.wide) {
        const auto samples = testing::Samples16(out.data(), expected.size());
        got.assign(samples.begin(), samples.end());
    } else {
        got.assign(out.data(), out.data() + outBytes);
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(out.GuardIntact());
}

TEST(BayerWholeFrame, EveryPhaseAndFormatMatchesTheSlowReference) {
    // 20 column pairs: the split's 16- and 8-pair vector steps and a tail;
    // the enlarged rows of 40 take two gathered groups of 16 and a tail.
    constexpr std::uint32_t kWidth = 40;
    constexpr std::uint32_t kHeight = 6;
    // A fixed seed makes a failure repeatable. The generator is shared by all combinations, so
    // each one gets a different mosaic.
    std::mt19937 random(7);
    for (const prim_test::LevelVariant& variant : prim_test::LevelVariants()) {
        // The variant stays forced for the whole loop body and is released at its end. Every
        // instruction path must give the same samples as the reference, which is computed under
        // the same variant.
        prim_test::ForcedVariant forced(variant);
        for (const FormatPacking& packing : kPackings) {
            // Eight formats, four phases and five settings make 160 conversions for each variant.
            for (std::uint32_t pattern = 5; pattern <= 8; ++pattern) {
                for (const AlgorithmKind& a : kAlgorithms) {
                    SCOPED_TRACE("format " + std::to_string(packing.format) + " pattern " + std::to_string(pattern) +
                                 " algorithm " + std::to_string(a.algorithm) + " " + variant.Name());
                    // Initialised larger than the frame: smaller frames reuse the planes.
                    CheckAgainstReference(kWidth, kHeight, kWidth + 4, kHeight + 2, packing, pattern, a, random);
                }
            }
        }
    }
}

TEST(BayerWholeFrame, LargeFramesPackedInBandsMatchTheSlowReference) {
    // Rows of 1024 8-bit or 512 16-bit samples: the packed formats are made
    // in bands of 85 rows, here one whole band and a shorter one.
    std::mt19937 random(11);
    // Taken by position from the table of packings, which holds RGB24 at index 4 and RGB48 at
    // index 7.
    const FormatPacking& narrow = kPackings[4];  // RGB24
    const FormatPacking& wide = kPackings[7];    // RGB48
    // One setting for each resize kind: linear, nearest and cubic. The 100 rows split into a band
    // of 85 and one of 15, so an error in where a band starts would show from row 85 on.
    for (const AlgorithmKind& a : {kAlgorithms[1], kAlgorithms[2], kAlgorithms[4]}) {
        SCOPED_TRACE("algorithm " + std::to_string(a.algorithm));
        CheckAgainstReference(1024, 100, 1024, 100, narrow, 6, a, random);
        CheckAgainstReference(512, 100, 512, 100, wide, 7, a, random);
    }
}

TEST(BayerWholeFrame, OutputMayBeTheInputBuffer) {
    // The mosaic is split into the quarters before anything is packed, so a
    // caller converting in place gets the same frame.
    constexpr std::uint32_t kWidth = 8;
    constexpr std::uint32_t kHeight = 6;
    std::vector<std::uint8_t> mosaic(kWidth * kHeight);
    // 37 is odd, so the 48 values are all different modulo 256, and a sample read from the wrong
    // place or overwritten too early changes the result.
    for (std::size_t i = 0; i < mosaic.size(); ++i) mosaic[i] = static_cast<std::uint8_t>(i * 37);
    CvBayerInterpolation bayer(1, cvfmtRgb24);
    bayer.Init(kWidth, kHeight);
    std::vector<std::uint8_t> copy = mosaic;
    GuardedOutput separate(kWidth * kHeight * 3);
    ASSERT_EQ(Convert(bayer, {.width = kWidth, .height = kHeight}, copy, separate), kFilterWrote);

    // Sized for the colour frame of 144 bytes, with the mosaic in the first 48. Packing therefore
    // runs over the mosaic from its first pixel on.
    std::vector<std::uint8_t> shared(kWidth * kHeight * 3);
    std::copy(mosaic.begin(), mosaic.end(), shared.begin());
    FrameSpec spec{.width = kWidth, .height = kHeight};
    CvInImageBufferStruct in = testing::MakeInput(spec, shared);
    // The buffer is larger than the frame in it, so the record's size is set to the mosaic alone.
    in.size = kWidth * kHeight;
    CvOutImageBufferStruct out;
    // Input and output now start at the same address. Any read of the mosaic after the first
    // packed pixel would see colour bytes.
    out.data = shared.data();
    out.capacity = static_cast<std::uint32_t>(shared.size());
    ASSERT_EQ(bayer.Process(&in, &out), kFilterWrote);
    EXPECT_EQ(shared, separate.Written());
}

TEST(BayerRefusals, FramesTheFilterCannotConvertLeaveTheOutputUntouched) {
    struct Case {
        const char* what;
        std::uint32_t initWidth;  // 0: Init is not called
        FrameSpec spec;
        std::uint32_t outputFormat;
        std::uint32_t inputBytes;
        std::uint32_t capacity;
        FilterStatus expected;
    };
    // Each case breaks one condition and fits the others. The odd width of 3 lies within planes 4
    // wide, so only its parity is at fault, and the output cases are one byte below 8 pixels of 3,
    // 4 or 6 bytes: 23, 31 and 47.
    const Case cases[] = {
        {"monochrome input", 4, {.width = 4, .height = 2, .imageFormat = cvfmtMono8}, cvfmtRgb24, 8, 24,
         kFilterPassThrough},
        {"output format not a colour format", 4, {.width = 4, .height = 2}, cvfmtBayer16, 8, 24, kFilterPassThrough},
        {"before Init", 0, {.width = 4, .height = 2}, cvfmtRgb24, 8, 24, kFilterBuffersMissing},
        {"frame larger than the planes", 4, {.width = 4, .height = 4}, cvfmtRgb24, 16, 48, kFilterBuffersMissing},
        {"odd width", 4, {.width = 3, .height = 2}, cvfmtRgb24, 6, 18, kFilterFormatHasNoLayout},
        {"odd height", 4, {.width = 4, .height = 1}, cvfmtRgb24, 4, 12, kFilterFormatHasNoLayout},
        {"pattern of a filter-wheel colour", 4, {.width = 4, .height = 2, .colourPattern = cvColourPatternBlue},
         cvfmtRgb24, 8, 24, kFilterFormatHasNoLayout},
        {"8-bit mosaic to 16-bit samples", 4, {.width = 4, .height = 2}, cvfmtRgb48, 8, 48, kFilterFormatHasNoLayout},
        {"16-bit mosaic to 8-bit samples", 4, {.width = 4, .height = 2, .imageFormat = cvfmtBayer16}, cvfmtRgb24, 16,
         24, kFilterFormatHasNoLayout},
        {"input shorter than its frame", 4, {.width = 4, .height = 2}, cvfmtRgb24, 7, 24, kPipelineBadArgument},
        {"empty frame", 4, {.width = 0, .height = 0}, cvfmtRgb24, 8, 24, kPipelineBadArgument},
        {"output one byte short", 4, {.width = 4, .height = 2}, cvfmtRgb24, 8, 23, kFilterOutputTooSmall},
        {"four-byte output one byte short", 4, {.width = 4, .height = 2}, cvfmtBgrx32, 8, 31, kFilterOutputTooSmall},
        {"16-bit output one byte short", 4, {.width = 4, .height = 2, .imageFormat = cvfmtBayer16}, cvfmtRgbPlane16,
         16, 47, kFilterOutputTooSmall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CvBayerInterpolation bayer(1, static_cast<std::uint16_t>(c.outputFormat));
        // The planes are 2 rows high in every case, which is what makes the 4 x 4 frame too large
        // for them.
        if (c.initWidth != 0) bayer.Init(c.initWidth, 2);
        std::vector<std::uint8_t> bytes(c.inputBytes, 9);
        GuardedOutput out(c.capacity);
        // Values no conversion here would produce: a refused frame has to leave the record as it
        // found it, not reset it.
        out.record().size = 77;
        out.record().imageFormat = 1;
        EXPECT_EQ(Convert(bayer, c.spec, bytes, out), c.expected);
        EXPECT_EQ(out.record().size, 77u);
        EXPECT_EQ(out.record().imageFormat, 1u);
        // The whole buffer is searched and not just its start, so a refusal after part of the
        // packing would be caught.
        EXPECT_TRUE(std::all_of(out.data(), out.data() + c.capacity, [](std::uint8_t b) { return b == 0xEE; }));
        EXPECT_TRUE(out.GuardIntact());
    }
}

TEST(BayerBufferSize, ColourBytesPerPixelTimesTheInputForBayerFrames) {
    CvBayerInterpolation bayer(1, cvfmtRgb48);
    CvInImageBufferStruct in;
    in.size = 2000;
    in.imageFormat = cvfmtBayer16;
    // RGB48 has 6 bytes per pixel, and 2000 x 6 = 12000. The factor applies to the input's size in
    // bytes, not to its count of samples.
    EXPECT_EQ(bayer.GetNeededOutputBufferSize(&in), 12000u);
    in.imageFormat = cvfmtMono16;
    // A monochrome frame passes through unconverted, so its own size is the answer.
    EXPECT_EQ(bayer.GetNeededOutputBufferSize(&in), 2000u);
    // Past 32 bits the answer stays at the largest size instead of wrapping.
    in.imageFormat = cvfmtBayer16;
    // Six times 0x40000000 is 0x180000000. Cut to 32 bits that would be 0x80000000, a plausible
    // but far too small size.
    in.size = 0x40000000;
    EXPECT_EQ(bayer.GetNeededOutputBufferSize(&in), 0xFFFFFFFFu);
}

TEST(BayerPipeline, CameraPipelineTurnsTheFrameRecordIntoItsColourFrame) {
    CvImagePipeline pipeline;
    pipeline.Setup(4, 2);
    CvBayerInterpolation bayer(2, cvfmtRgb24);
    pipeline.AddFilter(&bayer);
    // Two blocks side by side. The second holds 11, 21 / 31, 41, and its green is (21 >> 1) + (31
    // >> 1) = 10 + 15 = 25, the same as in the first, so red and blue tell the blocks apart.
    auto image = testing::MakeImage({.width = 4, .height = 2}, {10, 20, 11, 21, 30, 40, 31, 41});
    bool ready = false;
    ASSERT_EQ(pipeline.ProcessImage(image.get(), &ready), kFilterWrote);
    EXPECT_TRUE(ready);
    EXPECT_EQ(image->GetImageFormat(), cvfmtRgb24);
    // The image now holds 8 pixels of 3 bytes in place of the 8 mosaic bytes. The assertion guards
    // the reads of its data that follow.
    ASSERT_EQ(image->GetImageSize(), 24u);
    const auto* rgb = static_cast<const std::uint8_t*>(image->GetImageData());
    // Nearest: the left two pixels take block 0, the right two block 1.
    EXPECT_EQ(std::vector<std::uint8_t>(rgb, rgb + 6), (std::vector<std::uint8_t>{10, 25, 40, 10, 25, 40}));
    EXPECT_EQ(std::vector<std::uint8_t>(rgb + 6, rgb + 12), (std::vector<std::uint8_t>{11, 25, 41, 11, 25, 41}));
}

// Allocations of the primitive library fail while a test holds this.
void* FailAllocate(std::size_t) { return nullptr; }
void* FailAllocateZeroed(std::size_t, std::size_t) { return nullptr; }
void* FailReallocate(void*, std::size_t) { return nullptr; }
// Releases still go to std::free, so only requests for new memory fail.
constexpr PrimAllocHooks kFailingHooks = {FailAllocate, FailAllocateZeroed, FailReallocate, std::free};

TEST(BayerPrimitiveFailure, ResizeWithoutTablesFailsTheFrameInsteadOfDeliveringOldPlanes) {
    for (const AlgorithmKind& a : kAlgorithms) {
        SCOPED_TRACE("algorithm " + std::to_string(a.algorithm));
        CvBayerInterpolation bayer(a.algorithm, cvfmtRgb24);
        bayer.Init(8, 4);
        std::vector<std::uint8_t> mosaic(32, 100);
        GuardedOutput good(96);
        // Converted while memory is available, so that the work planes hold a real frame. Its
        // contents are what a later failure must not deliver.
        ASSERT_EQ(Convert(bayer, {.width = 8, .height = 4}, mosaic, good), kFilterWrote);

        // Frames of the prepared shape need no memory at all.
        prim::ScopedAllocHooks failing(kFailingHooks);
        // A new value in a frame of the same shape, so the conversion has to do its work again
        // while no allocation can succeed.
        std::fill(mosaic.begin(), mosaic.end(), 7);
        GuardedOutput same(96);
        ASSERT_EQ(Convert(bayer, {.width = 8, .height = 4}, mosaic, same), kFilterWrote);

        // A smaller frame needs resize tables of its own. The work planes
        // still hold the last frame; a frame whose resize cannot get its
        // tables must not be delivered with them.
        std::fill(mosaic.begin(), mosaic.end(), 9);
        GuardedOutput out(48);
        out.record().size = 0;
        // The 8 x 2 frame fits the existing planes, so the size check lets it through and the
        // failure comes from the resize. This holds for the nearest setting too, as the loop
        // covers all of them.
        EXPECT_EQ(Convert(bayer, {.width = 8, .height = 2}, mosaic, out), kFilterCannotProduce);
        // The filter status only says that no frame could be made; the cause is kept apart as the
        // primitive's own status.
        EXPECT_EQ(bayer.LastPrimitiveStatus(), PRIM_ERR_NO_MEMORY);
        EXPECT_EQ(out.record().size, 0u);
    }
}

TEST(BayerPrimitiveFailure, AFrameAfterAFailedPreparationIsConvertedWithMemory) {
    CvBayerInterpolation bayer(1, cvfmtRgb24);
    bayer.Init(8, 4);
    std::vector<std::uint8_t> mosaic(16, 7);
    GuardedOutput out(48);
    {
        // The hooks last only for this block, so the second conversion of the same frame can
        // allocate.
        prim::ScopedAllocHooks failing(kFailingHooks);
        ASSERT_EQ(Convert(bayer, {.width = 8, .height = 2}, mosaic, out), kFilterCannotProduce);
    }
    // The retry needs no new Init. A failed preparation must not be remembered as done, or this
    // frame would be resized without its tables.
    ASSERT_EQ(Convert(bayer, {.width = 8, .height = 2}, mosaic, out), kFilterWrote);
    // A successful frame clears the status of the failure before it.
    EXPECT_EQ(bayer.LastPrimitiveStatus(), PRIM_OK);
    // Green is (7 >> 1) + (7 >> 1) = 6.
    std::vector<std::uint8_t> expected;
    for (int p = 0; p < 16; ++p) expected.insert(expected.end(), {7, 6, 7});
    EXPECT_EQ(out.Written(), expected);
}

TEST(BayerPrimitiveFailure, InitWithoutMemoryLeavesTheFilterWithoutBuffers) {
    CvBayerInterpolation bayer(1, cvfmtRgb24);
    {
        prim::ScopedAllocHooks failing(kFailingHooks);
        // Init reports kFilterWrote even though it got no memory, so its return value does not
        // tell whether the filter can be used. BuffersAllocated does, and so does the status of
        // the next frame.
        EXPECT_EQ(bayer.Init(8, 4), kFilterWrote);
    }
    EXPECT_FALSE(bayer.BuffersAllocated());
    std::vector<std::uint8_t> mosaic(32, 100);
    GuardedOutput out(96);
    // The frame is refused before any plane is touched, with the same status as when Init was
    // never called.
    EXPECT_EQ(Convert(bayer, {.width = 8, .height = 4}, mosaic, out), kFilterBuffersMissing);
    // A later Init with memory makes it work.
    bayer.Init(8, 4);
    // The same filter object recovers: the failed Init left nothing behind that blocks a later
    // one.
    EXPECT_EQ(Convert(bayer, {.width = 8, .height = 4}, mosaic, out), kFilterWrote);
}

}  // namespace
}  // namespace CV
