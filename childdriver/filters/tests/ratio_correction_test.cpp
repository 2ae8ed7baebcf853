// Ratio correction of Vantrel frames: horizontal averaging in binning, the
// RTV correction with its row spreading and interpolation, and the vertical
// Bayer zoom that reuses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "childdriver/filters/cv_vantrel_ratio_correction.h"
#include "childdriver/filters/ratio_lines.h"
#include "childdriver/filters/tests/filter_test_support.h"

namespace CV {
namespace {

using testing::FakeFilterCamera;
using testing::FrameSpec;
using testing::GuardedOutput;

// Drives one filter with hand-built frames. The fixture owns the camera, the filter and the
// samples. A test first sets the camera's model or ccdWidth and then calls Run, which attaches
// that same camera to the frame. The constructor selects the model that gets corrected, so a test
// that expects a pass-through because of another model has to change it.
class RatioCorrectionTest : public ::testing::Test {
protected:
    RatioCorrectionTest() { camera.model = kVantrelModel; }

    // Runs the filter on a frame of 8-bit (or 16-bit) samples.
    FilterStatus Run(FrameSpec spec, std::vector<std::uint8_t> bytes, GuardedOutput& out) {
        // Replaces whatever camera the spec carried, so a frame without a camera cannot go through
        // this helper and has to be built by hand.
        spec.camera = &camera;
        input = std::move(bytes);
        CvInImageBufferStruct in = testing::MakeInput(spec, input);
        return filter.Process(&in, &out.record());
    }

    FakeFilterCamera camera;
    CvVantrelRatioCorrection filter;
    std::vector<std::uint8_t> input;
};

TEST_F(RatioCorrectionTest, FramesThatNeedNoCorrectionPassThrough) {
    struct Case {
        std::uint32_t model;
        bool rtv;
        std::uint16_t binning;
    };
    const Case cases[] = {
        {7, false, 2},             // another camera, even in binning
        {7, true, 1},              // another camera in RTV mode
        {kVantrelModel, false, 1}, // no binning, no RTV
        {kVantrelModel, false, 5}, // a binning without an averaging rule
    };
    for (const Case& c : cases) {
        camera.model = c.model;
        GuardedOutput out(64);
        FrameSpec spec{.width = 8, .height = 2, .binning = c.binning, .rtv = c.rtv};
        EXPECT_EQ(Run(spec, std::vector<std::uint8_t>(16, 9), out), kFilterPassThrough) << c.model;
        // A pass-through leaves the output record's size at 0, so nothing in the output can be
        // taken for a frame.
        EXPECT_EQ(out.record().size, 0u);
    }
    // A frame with no camera cannot be a Vantrel frame.
    std::vector<std::uint8_t> bytes(16, 9);
    // The spec leaves the camera unset and goes straight to Process, because Run would fill it in.
    // Binning 2 is chosen since it would be averaged on a Vantrel camera, so the missing camera is
    // what makes the frame pass through.
    FrameSpec spec{.width = 8, .height = 2, .binning = 2};
    CvInImageBufferStruct in = testing::MakeInput(spec, bytes);
    GuardedOutput out(64);
    EXPECT_EQ(filter.Process(&in, &out.record()), kFilterPassThrough);
}

// Neighbours in a Bayer row differ in colour, so the averaging takes every second sample. A group
// of 2 x binning samples gives two results, one for each colour, and an incomplete group at the
// end of the row is dropped. With binning 3, {1, 2, 4, 8, 7, 9, 100} gives (1 + 4 + 7) / 3 = 4 and
// (2 + 8 + 9) / 3 = 6, and 100 is left over.
TEST_F(RatioCorrectionTest, BinningAveragesSameColourSamplesAndDropsTheRest) {
    struct Case {
        std::uint16_t bitDepth;
        std::uint16_t binning;
        std::vector<std::uint16_t> row;
        std::vector<std::uint16_t> expected;
    };
    // Means are rounded down: (3000 + 4001) / 2 becomes 3500. The last row also needs a sum wider
    // than a sample, since 60000 + 60001 + 60002 = 180003 does not fit in 16 bits.
    const Case cases[] = {
        {8, 2, {10, 20, 30, 40, 50}, {20, 30}},
        {8, 3, {1, 2, 4, 8, 7, 9, 100}, {4, 6}},
        {8, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {4, 5, 12, 13}},
        {12, 2, {1000, 3000, 1001, 4001, 7}, {1000, 3500}},
        {16, 3, {60000, 1, 60001, 2, 60002, 3}, {60001, 2}},
    };
    for (const Case& c : cases) {
        const auto width = static_cast<std::uint32_t>(c.row.size());
        std::vector<std::uint8_t> bytes;
        if (c.bitDepth == 8) {
            bytes.assign(c.row.begin(), c.row.end());
        } else {
            bytes = testing::Bytes16(c.row);
        }
        GuardedOutput out(64);
        FrameSpec spec{.width = width, .height = 1, .bitDepth = c.bitDepth, .binning = c.binning};
        // Depths above 8 travel in 16-bit samples, so the 12-bit row takes the 16-bit Bayer format
        // and two bytes a sample. The record's width therefore counts samples while its size
        // counts bytes.
        spec.imageFormat = c.bitDepth == 8 ? cvfmtBayer8 : cvfmtBayer16;
        ASSERT_EQ(Run(spec, bytes, out), kFilterWrote);
        const std::uint32_t bps = c.bitDepth == 8 ? 1 : 2;
        EXPECT_EQ(out.record().width, c.expected.size());
        EXPECT_EQ(out.record().height, 1u);
        EXPECT_EQ(out.record().size, bps * c.expected.size());
        EXPECT_EQ(out.record().imageFormat, spec.imageFormat);
        std::vector<std::uint16_t> got;
        if (bps == 1) {
            got.assign(out.data(), out.data() + c.expected.size());
        } else {
            got = testing::Samples16(out.data(), c.expected.size());
        }
        EXPECT_EQ(got, c.expected) << "binning " << c.binning;
    }
}

// Groups end with their row and the shortened rows are packed without a gap: the second row gives
// (1 + 3) / 2 = 2 and (2 + 4) / 2 = 3, stored directly after the first row's 20 and 30.
TEST_F(RatioCorrectionTest, BinningAveragesEveryRow) {
    GuardedOutput out(64);
    FrameSpec spec{.width = 4, .height = 2, .binning = 2};
    ASSERT_EQ(Run(spec, {10, 20, 30, 40, 1, 2, 3, 4}, out), kFilterWrote);
    EXPECT_EQ(out.Written(), (std::vector<std::uint8_t>{20, 30, 2, 3}));
}

// The averaging factor comes from the camera's ccdWidth and not from the frame, which may be
// narrower. The output width is then twice the number of whole groups of 2 x factor samples, so it
// is even.
TEST_F(RatioCorrectionTest, RtvWidthFollowsTheSensorWidth) {
    struct Case {
        std::uint32_t ccdWidth;
        std::uint32_t frameWidth;
        std::uint32_t expectedWidth;
    };
    // A sensor width of 2048 averages by 3: 2048 / 6 = 341 groups give 682 samples, and a frame of
    // 100 gives 16 groups and 32 samples. 2560 averages by 4, so 320 groups give 640. At 1000
    // nothing is averaged, and a width of 11 only loses its odd last sample.
    const Case cases[] = {{2048, 2048, 682}, {2560, 2560, 640}, {1000, 11, 10}, {2048, 100, 32}};
    for (const Case& c : cases) {
        camera.ccdWidth = c.ccdWidth;
        const std::uint32_t height = 3;
        // Exactly the bytes of the finished frame, because RTV output has twice the input's rows.
        // A size estimate that is one byte too high inside the filter would make this test fail.
        GuardedOutput out(c.expectedWidth * height * 2);
        FrameSpec spec{.width = c.frameWidth, .height = height, .rtv = true};
        ASSERT_EQ(Run(spec, std::vector<std::uint8_t>(c.frameWidth * height, 50), out), kFilterWrote);
        EXPECT_EQ(out.record().width, c.expectedWidth) << c.ccdWidth;
        EXPECT_EQ(out.record().height, 2 * height);
        EXPECT_EQ(out.record().size, c.expectedWidth * 2 * height);
        // A flat frame stays flat through averaging and interpolation.
        const std::vector<std::uint8_t> written = out.Written();
        EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](std::uint8_t v) { return v == 50; }));
    }
}

// Frames whose real output rows hold 16 x row + column, so that every
// interpolated sample can be worked out by hand from the rules.
struct WorkedFrame {
    // Counted from 5 to 8, as in the filter's colourPattern. The vertical zoom counts the same
    // patterns from 0 to 3, so its tests pass pattern - 5.
    std::uint16_t pattern;
    std::uint32_t width;
    // Twice the number of source rows, so tests hand in outRows / 2 rows.
    std::uint32_t outRows;
    std::vector<std::uint8_t> expected;  // width x outRows
};

std::vector<std::uint8_t> RampSource(std::uint32_t width, std::uint32_t sourceRows) {
    std::vector<std::uint8_t> source;
    for (std::uint32_t s = 0; s < sourceRows; ++s) {
        // Each source row is filled with the values of the output row it will land on. Source rows
        // 0, 1, 2 and 3 go to output rows 0, 3, 4 and 7, so source row 1 starts at 48. The result
        // has to stay below 256 to survive the cast; the largest one used here is 16 x 7 + 5 =
        // 117.
        for (std::uint32_t c = 0; c < width; ++c) source.push_back(static_cast<std::uint8_t>(16 * SpreadRow(s) + c));
    }
    return source;
}

// Real rows can be recognised by their plain 16 x row + column values, and the others follow from
// them. In the first frame, row 1 column 2 is green and takes the mean of 50 below it in row 3 and
// of 1 and 3 beside it in row 0, which is 18. Row 1 column 3 is blue and has no blue above it, so
// it repeats 51 from row 3.
const WorkedFrame kWorkedFrames[] = {
    // Pattern 5, even width, H mod 4 = 0: border rows 1 and H - 2.
    {5, 6, 8, {0,   1,  2,  3,  4,   5,
               17,  49, 18, 51, 20,  53,
               24,  34, 24, 35, 26,  37,
               48,  49, 50, 51, 52,  53,
               64,  65, 66, 67, 68,  69,
               81,  94, 82, 94, 84,  96,
               64,  99, 66, 99, 68,  101,
               112, 113, 114, 115, 116, 117}},
    // Pattern 6, odd width, H mod 4 = 2: border rows 1 and H - 1.
    {6, 5, 6, {0,  1,  2,  3,  4,
               48, 17, 50, 19, 52,
               33, 25, 34, 25, 36,
               48, 49, 50, 51, 52,
               64, 65, 66, 67, 68,
               48, 65, 50, 67, 52}},
};

TEST_F(RatioCorrectionTest, RtvSpreadsRowPairsAndInterpolatesTheRowsBetween) {
    // RTV widths are always even (groups of two after averaging); the odd
    // width is reached through the vertical zoom below.
    const WorkedFrame& w = kWorkedFrames[0];
    // The capacity equals the finished frame, so a write past the last row would reach the guard
    // checked at the end.
    GuardedOutput out(static_cast<std::uint32_t>(w.expected.size()));
    FrameSpec spec{.width = w.width, .height = w.outRows / 2, .colourPattern = w.pattern, .rtv = true};
    ASSERT_EQ(Run(spec, RampSource(w.width, w.outRows / 2), out), kFilterWrote);
    EXPECT_EQ(out.Written(), w.expected);
    EXPECT_TRUE(out.GuardIntact());
}

TEST_F(RatioCorrectionTest, InterpolationOfInteriorSitesMatchesTheWorkedValues) {
    // Row 5 of a pattern-5 frame 6 wide and 8 high: S and F come from row 7,
    // O from row 3, N from row 4. Column 3 is a non-green site, column 2 green.
    std::vector<std::uint8_t> source(6 * 4, 0);
    source[1 * 6 + 3] = 10;   // row 3, column 3: O
    source[3 * 6 + 3] = 100;  // row 7, column 3: S
    source[3 * 6 + 2] = 30;   // row 7, column 2: F
    source[2 * 6 + 1] = 60;   // row 4, column 1: N[c - 1]
    source[2 * 6 + 3] = 90;   // row 4, column 3: N[c + 1]
    GuardedOutput out(48);
    FrameSpec spec{.width = 6, .height = 4, .colourPattern = 5, .rtv = true};
    ASSERT_EQ(Run(spec, source, out), kFilterWrote);
    // S counts twice and O once. Adding 2 before dividing by 3 rounds up; here 210 divides evenly,
    // but at the same site of the first worked frame (2 x 115 + 51 + 2) / 3 gives 94 where plain
    // division would give 93.
    EXPECT_EQ(out.data()[5 * 6 + 3], (200 + 10 + 2) / 3);
    EXPECT_EQ(out.data()[5 * 6 + 3], 70);
    // A green site takes the plain mean of F and its two diagonal neighbours in N: (30 + 60 + 90)
    // / 3 = 60.
    EXPECT_EQ(out.data()[5 * 6 + 2], 60);
}

// The colour of output site (r, c) of a Bayer pattern: 0 red, 1 green, 2 blue.
int SiteColour(std::uint16_t pattern, std::uint32_t r, std::uint32_t c) {
    static const int kColours[4][2][2] = {
        {{0, 1}, {1, 2}},  // 5: R G / G B
        {{1, 0}, {2, 1}},  // 6: G R / B G
        {{1, 2}, {0, 1}},  // 7: G B / R G
        {{2, 1}, {1, 0}},  // 8: B G / G R
    };
    // The table has rows for patterns 5 to 8 only, so callers must stay in that range. The 2 x 2
    // tile repeats over the frame: pattern 6 at row 3, column 4 reads kColours[1][1][0], which is
    // 2, blue.
    return kColours[pattern - 5][r % 2][c % 2];
}

TEST_F(RatioCorrectionTest, OutputSharingTheInputsBufferIsTakenOnlyWhereItIsSafe) {
    // Binning into the input's own buffer reads every group before writing
    // over it; an output that starts later would read averaged samples.
    std::vector<std::uint8_t> buffer = {10, 20, 30, 40, 1, 2, 3, 4, 0xEE};
    FrameSpec spec{.width = 4, .height = 2, .binning = 2, .camera = &camera};
    CvInImageBufferStruct in = testing::MakeInput(spec, buffer);
    // The vector has one byte more than the 4 x 2 frame, so the input size is set to the frame's
    // own 8 bytes.
    in.size = 8;
    CvOutImageBufferStruct out;
    out.data = buffer.data();
    out.capacity = 8;
    ASSERT_EQ(filter.Process(&in, &out), kFilterWrote);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 4), (std::vector<std::uint8_t>{20, 30, 2, 3}));

    struct Case {
        const char* what;
        bool rtv;
        std::ptrdiff_t outOffset;
    };
    // Both cases must be refused because of where the output lies, as every other condition is
    // met. The input has its full 16 bytes, and the capacity of 40 covers the 8 bytes of the
    // binned frame as well as the 32 bytes of the RTV frame.
    for (const Case& c : {Case{"binning into a later part of the input", false, 1},
                          Case{"RTV into the input's own buffer", true, 0}}) {
        std::vector<std::uint8_t> shared(64, 7);
        FrameSpec s{.width = 8, .height = 2, .binning = 2, .rtv = c.rtv, .camera = &camera};
        CvInImageBufferStruct sharedIn = testing::MakeInput(s, shared);
        sharedIn.size = 16;
        CvOutImageBufferStruct sharedOut;
        sharedOut.data = shared.data() + c.outOffset;
        sharedOut.capacity = 40;
        EXPECT_EQ(filter.Process(&sharedIn, &sharedOut), kPipelineBadArgument) << c.what;
        // Compares the whole buffer, since a refusal that came after the first row was written
        // would already have damaged the input.
        EXPECT_EQ(shared, std::vector<std::uint8_t>(64, 7)) << c.what;
    }
}

// ---- Vertical Bayer zoom ---------------------------------------------------

struct ZoomFrames {
    std::vector<std::uint8_t> in;
    std::vector<std::uint8_t> out;
    Orva_Frame inFrame{};
    Orva_Frame outFrame{};

    ZoomFrames(std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t pattern,
               std::vector<std::uint8_t> samples, std::uint32_t outBytes)
        : in(std::move(samples)), out(outBytes, 0xEE) {
        inFrame.pBuffer = in.data();
        inFrame.size = static_cast<std::uint32_t>(in.size());
        // size is the number of bytes that hold samples and bufferSize the room behind the
        // pointer. Tests lower one of them without reallocating anything.
        inFrame.bufferSize = inFrame.size;
        inFrame.format = format;
        inFrame.width = width;
        inFrame.height = height;
        inFrame.bitDepth = format == cvfmtBayer16 ? 16 : 8;
        inFrame.bayerPattern = pattern;
        outFrame.pBuffer = out.data();
        outFrame.bufferSize = outBytes;
        // The caller states the output height, and the zoom refuses a value other than twice the
        // input's.
        outFrame.height = 2 * height;
    }
};

// A mosaic of flat colour planes, source rows x width samples.
std::vector<std::uint16_t> FlatMosaic(std::uint16_t pattern, std::uint32_t width, std::uint32_t rows,
                                      const std::uint16_t* colours) {
    std::vector<std::uint16_t> samples;
    for (std::uint32_t s = 0; s < rows; ++s) {
        // Uses the source row where the finished frame has the output row. The colour is the same,
        // because spreading keeps odd rows odd and even rows even: source row 1 lands on row 3 and
        // source row 2 on row 4.
        for (std::uint32_t c = 0; c < width; ++c) samples.push_back(colours[SiteColour(pattern, s, c)]);
    }
    return samples;
}

std::vector<std::uint8_t> AsBytes(const std::vector<std::uint16_t>& samples, std::uint32_t bps) {
    // With one byte a sample the values are narrowed, so they must not exceed 255.
    return bps == 1 ? std::vector<std::uint8_t>(samples.begin(), samples.end()) : testing::Bytes16(samples);
}

// Where the first wrong sample of a frame that should show the flat colours
// lies, or an empty text.
std::string FirstWrongSite(const std::uint8_t* frame, std::uint32_t bps, std::uint16_t pattern,
                           std::uint32_t width, std::uint32_t rows, const std::uint16_t* colours) {
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < width; ++c) {
            const std::size_t i = std::size_t{r} * width + c;
            const std::uint16_t got = bps == 1 ? frame[i] : testing::Samples16(frame + 2 * i, 1)[0];
            if (got != colours[SiteColour(pattern, r, c)]) {
                // A text in place of a bool lets a failed comparison with "" print the position
                // and value, and stopping at the first wrong sample keeps the report to one line.
                return "row " + std::to_string(r) + " column " + std::to_string(c) + " holds " + std::to_string(got);
            }
        }
    }
    return {};
}

// Indexed by the result of SiteColour: red, green, blue. Three samples of 130 or 220 add up to
// more than 255, so a sum kept in 8 bits would also give a wrong value.
const std::uint16_t kFlat8[3] = {40, 130, 220};
// Here three samples of 30000 or 65000 exceed 16 bits, so the interpolation sums have to be wider
// than the samples.
const std::uint16_t kFlat16[3] = {4000, 30000, 65000};

TEST(BayerZoomVerticalTest, EveryInterpolatedSampleTakesItsOwnColour) {
    // Flat colour planes: every rule, at every border, must reproduce the
    // colour of its site exactly; a rule reading a sample of another colour
    // shows up as a wrong value. Odd and even widths, H mod 4 of 0 and 2.
    for (std::uint32_t bps : {1u, 2u}) {
        const std::uint16_t* colours = bps == 1 ? kFlat8 : kFlat16;
        for (std::uint16_t pattern = 5; pattern <= 8; ++pattern) {
            for (std::uint32_t width = 5; width <= 8; ++width) {
                // Heights are source rows. Odd ones give an output height with H mod 4 = 2 and
                // even ones H mod 4 = 0, so both sets of border rows occur. The ramp frames cannot
                // replace this check: 65 in the last row of the second worked frame is the mean of
                // 64 and 66, but also the value of the red sample between them.
                for (std::uint32_t height = 3; height <= 7; ++height) {
                    ZoomFrames frames(bps == 1 ? cvfmtBayer8 : cvfmtBayer16, width, height, pattern - 5u,
                                      AsBytes(FlatMosaic(pattern, width, height, colours), bps),
                                      width * height * 2 * bps);
                    ASSERT_EQ(CvVantrelRatioCorrection::BayerZoomVertical(&frames.inFrame, &frames.outFrame),
                              cverrSuccess);
                    EXPECT_EQ(FirstWrongSite(frames.out.data(), bps, pattern, width, 2 * height, colours), "")
                        << bps * 8 << "-bit pattern " << pattern << " " << width << " x " << 2 * height;
                }
            }
        }
    }
}

TEST_F(RatioCorrectionTest, RtvKeepsFlatColoursThroughAveragingAndInterpolation) {
    camera.ccdWidth = 2048;  // averaging by 3
    for (std::uint32_t bps : {1u, 2u}) {
        const std::uint16_t* colours = bps == 1 ? kFlat8 : kFlat16;
        for (std::uint16_t pattern = 5; pattern <= 8; ++pattern) {
            for (std::uint32_t height : {3u, 4u}) {
                // Averaging by 3 works on groups of six, so 26 samples hold four whole groups.
                // They give 4 x 2 = 8 results in the same colour order, which is why the original
                // pattern still describes the output.
                const std::uint32_t width = 3 * 8 + 2;  // f = 8, two samples dropped
                GuardedOutput out(8 * height * 2 * bps);
                FrameSpec spec{.width = width, .height = height, .bitDepth = static_cast<std::uint16_t>(8 * bps),
                               .imageFormat = bps == 1 ? cvfmtBayer8 : cvfmtBayer16, .colourPattern = pattern,
                               .rtv = true};
                ASSERT_EQ(Run(spec, AsBytes(FlatMosaic(pattern, width, height, colours), bps), out), kFilterWrote);
                EXPECT_EQ(out.record().width, 8u);
                EXPECT_EQ(FirstWrongSite(out.data(), bps, pattern, 8, 2 * height, colours), "")
                    << bps * 8 << "-bit pattern " << pattern << " height " << 2 * height;
            }
        }
    }
}

TEST_F(RatioCorrectionTest, SixOutputRowsInterpolateRowsOneTwoAndFive) {
    // h = 3: real rows 0, 3 and 4; rows 1 and 2 are interpolated and row 5
    // is the last row H - 1.
    const std::vector<std::uint8_t> source = RampSource(6, 3);
    // The fill value 0xEE is 238, while the largest source sample is 16 x 4 + 5 = 69. No mean of
    // these samples can reach it, so a byte that differs from 0xEE must have been written.
    GuardedOutput out(36, 0xEE);
    FrameSpec spec{.width = 6, .height = 3, .colourPattern = 6, .rtv = true};
    ASSERT_EQ(Run(spec, source, out), kFilterWrote);
    for (std::uint32_t r : {1u, 2u, 5u}) {
        for (std::uint32_t c = 0; c < 6; ++c) EXPECT_NE(out.data()[r * 6 + c], 0xEE) << r;
    }
    for (std::uint32_t r : {0u, 3u, 4u}) {
        for (std::uint32_t c = 0; c < 6; ++c) EXPECT_EQ(out.data()[r * 6 + c], 16 * r + c);
    }
}

TEST_F(RatioCorrectionTest, RtvReportsOnlyBytesItWrote) {
    // Too narrow to interpolate: the rows in between are zero, never what
    // the buffer held before, and the size covers exactly the frame.
    GuardedOutput out(64, 0xEE);
    FrameSpec spec{.width = 4, .height = 3, .colourPattern = 5, .rtv = true};
    ASSERT_EQ(Run(spec, std::vector<std::uint8_t>(12, 9), out), kFilterWrote);
    ASSERT_EQ(out.record().size, 4u * 6u);
    // Source rows land on rows 0, 3 and 4 as usual, and rows 1, 2 and 5 are cleared.
    const std::vector<std::uint8_t> expected = {9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0,
                                                9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 0, 0};
    EXPECT_EQ(out.Written(), expected);
    // Index 24 is the first byte after the 4 x 6 frame. It lies inside the capacity of 64 and must
    // still keep its old value.
    EXPECT_EQ(out.data()[24], 0xEE);
}

TEST_F(RatioCorrectionTest, BadInputAndSmallOutputWriteNothing) {
    struct Case {
        const char* what;
        FrameSpec spec;
        std::size_t inputBytes;
        std::uint32_t capacity;
        FilterStatus expected;
    };
    // Each limit is missed by exactly one byte. The 8 x 2 input needs 16 bytes; binned by 2 it
    // gives 4 x 2 = 8 bytes, or 16 with 16-bit samples, and as RTV it gives 8 x 4 = 32.
    const Case cases[] = {
        {"binning input shorter than its frame", {.width = 8, .height = 2, .binning = 2}, 15, 64, kPipelineBadArgument},
        {"rtv input shorter than its frame", {.width = 8, .height = 2, .rtv = true}, 15, 64, kPipelineBadArgument},
        {"rtv frame without a Bayer pattern", {.width = 8, .height = 2, .colourPattern = 1, .rtv = true}, 16, 64,
         kPipelineBadArgument},
        {"binning output one byte short", {.width = 8, .height = 2, .binning = 2}, 16, 7, kFilterOutputTooSmall},
        {"rtv output one byte short", {.width = 8, .height = 2, .rtv = true}, 16, 31, kFilterOutputTooSmall},
        {"16-bit output too small", {.width = 8, .height = 2, .bitDepth = 16, .binning = 2}, 32, 15,
         kFilterOutputTooSmall},
    };
    for (const Case& c : cases) {
        GuardedOutput out(c.capacity, 0xEE);
        EXPECT_EQ(Run(c.spec, std::vector<std::uint8_t>(c.inputBytes, 7), out), c.expected) << c.what;
        EXPECT_EQ(out.record().size, 0u) << c.what;
        EXPECT_TRUE(std::all_of(out.data(), out.data() + c.capacity, [](std::uint8_t b) { return b == 0xEE; }))
            << c.what;
        EXPECT_TRUE(out.GuardIntact()) << c.what;
    }
}

TEST(BayerZoomVerticalTest, ZoomsBayerFramesWithTheRatioCorrectionsLineOperations) {
    for (const WorkedFrame& w : kWorkedFrames) {
        // The worked frames serve the RTV filter and this zoom alike, which ties both to the same
        // row spreading and interpolation. The odd width of the second frame is reached only here.
        ZoomFrames frames(cvfmtBayer8, w.width, w.outRows / 2, w.pattern - 5u, RampSource(w.width, w.outRows / 2),
                          static_cast<std::uint32_t>(w.expected.size()));
        ASSERT_EQ(CvVantrelRatioCorrection::BayerZoomVertical(&frames.inFrame, &frames.outFrame), cverrSuccess);
        EXPECT_EQ(frames.out, w.expected);
        EXPECT_EQ(frames.outFrame.width, w.width);
        EXPECT_EQ(frames.outFrame.bitDepth, 8);
    }
}

// In place, source row 1 moves to row 3, where source row 3 still lies until it has moved to row
// 7. The result is right only if each row is read before another one is written over it.
TEST(BayerZoomVerticalTest, ZoomsIntoTheInputsOwnBuffer) {
    const WorkedFrame& w = kWorkedFrames[0];
    std::vector<std::uint8_t> buffer = RampSource(w.width, w.outRows / 2);
    // Has to come before the pointer is taken, since growing the vector may move its storage.
    buffer.resize(w.expected.size(), 0xEE);
    Orva_Frame frame{};
    frame.pBuffer = buffer.data();
    frame.bufferSize = static_cast<std::uint32_t>(buffer.size());
    frame.size = w.width * w.outRows / 2;
    frame.format = cvfmtBayer8;
    frame.width = w.width;
    frame.height = w.outRows / 2;
    frame.bayerPattern = w.pattern - 5u;
    // Copies the buffer pointer too, so both records describe the same memory and differ only in
    // height.
    Orva_Frame out = frame;
    out.height = w.outRows;
    ASSERT_EQ(CvVantrelRatioCorrection::BayerZoomVertical(&frame, &out), cverrSuccess);
    EXPECT_EQ(buffer, w.expected);
}

TEST(BayerZoomVerticalTest, SixteenBitFramesKeepFlatColours) {
    std::vector<std::uint16_t> samples;
    for (std::uint32_t r = 0; r < 4; ++r) {
        for (std::uint32_t c = 0; c < 6; ++c) samples.push_back(SiteColour(8, r, c) == 1 ? 5000 : 60000);
    }
    // Pattern 3 here is the pattern 8 given to SiteColour above. Eight rows of six samples at two
    // bytes each make 96 bytes of output.
    ZoomFrames frames(cvfmtBayer16, 6, 4, 3, testing::Bytes16(samples), 6 * 8 * 2);
    ASSERT_EQ(CvVantrelRatioCorrection::BayerZoomVertical(&frames.inFrame, &frames.outFrame), cverrSuccess);
    const std::vector<std::uint16_t> out = testing::Samples16(frames.out.data(), 48);
    for (std::uint32_t r = 0; r < 8; ++r) {
        for (std::uint32_t c = 0; c < 6; ++c) EXPECT_EQ(out[r * 6 + c], SiteColour(8, r, c) == 1 ? 5000 : 60000);
    }
    EXPECT_EQ(frames.outFrame.bitDepth, 16);
}

// A format that is not Bayer still returns success, so success alone does not mean that samples
// were produced. The output's height, size and bytes keep what they held.
TEST(BayerZoomVerticalTest, OtherFormatsWriteOnlyWidthAndBitDepth) {
    ZoomFrames frames(cvfmtMono8, 6, 4, 0, std::vector<std::uint8_t>(24, 3), 48);
    const Orva_Frame before = frames.outFrame;
    ASSERT_EQ(CvVantrelRatioCorrection::BayerZoomVertical(&frames.inFrame, &frames.outFrame), cverrSuccess);
    EXPECT_EQ(frames.outFrame.width, 6u);
    EXPECT_EQ(frames.outFrame.bitDepth, 8);
    EXPECT_EQ(frames.outFrame.height, before.height);
    EXPECT_EQ(frames.outFrame.size, before.size);
    EXPECT_TRUE(std::all_of(frames.out.begin(), frames.out.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

TEST(BayerZoomVerticalTest, RefusesBadInputAndSmallOutputWithoutWriting) {
    struct Case {
        const char* what;
        std::uint32_t pattern;
        std::uint32_t inSize;
        std::uint32_t outHeight;
        std::uint32_t outBufferSize;
        Orva_Err expected;
    };
    // The 6 x 4 input needs 24 bytes and its zoomed frame 48. The case with height 9 gets 54
    // bytes, enough for nine rows, so only the height can be the reason for refusing it.
    const Case cases[] = {
        {"Bayer pattern above 3", 4, 24, 8, 48, cverrInvalidParameterValue},
        {"input shorter than its frame", 0, 23, 8, 48, cverrInvalidParameterValue},
        {"output height not twice the input's", 0, 24, 9, 54, cverrInvalidParameterValue},
        {"output buffer too small", 0, 24, 8, 47, cverrBufferTooSmall},
    };
    for (const Case& c : cases) {
        ZoomFrames frames(cvfmtBayer8, 6, 4, c.pattern, std::vector<std::uint8_t>(24, 3), 54);
        frames.inFrame.size = c.inSize;
        frames.outFrame.height = c.outHeight;
        // Only the stated size changes. The vector behind it always has 54 bytes, so the check for
        // 0xEE may read all of them.
        frames.outFrame.bufferSize = c.outBufferSize;
        EXPECT_EQ(CvVantrelRatioCorrection::BayerZoomVertical(&frames.inFrame, &frames.outFrame), c.expected)
            << c.what;
        // The width is still 0, so a refused call has to stop before it fills in the output
        // record.
        EXPECT_EQ(frames.outFrame.width, 0u) << c.what;
        EXPECT_TRUE(std::all_of(frames.out.begin(), frames.out.end(), [](std::uint8_t b) { return b == 0xEE; }))
            << c.what;
    }
    // An output inside the input's buffer, but not at its start.
    std::vector<std::uint8_t> shared(64, 3);
    ZoomFrames frames(cvfmtBayer8, 6, 4, 0, std::vector<std::uint8_t>(24, 3), 48);
    frames.inFrame.pBuffer = shared.data();
    // One row into the input. Sharing is accepted only when both frames start at the same address,
    // and the buffer of 64 bytes has room for the 48 of output, so the overlap is the only reason
    // to refuse.
    frames.outFrame.pBuffer = shared.data() + 6;
    EXPECT_EQ(CvVantrelRatioCorrection::BayerZoomVertical(&frames.inFrame, &frames.outFrame),
              cverrInvalidParameterValue);
    EXPECT_EQ(shared, std::vector<std::uint8_t>(64, 3));

    Orva_Frame frame{};
    EXPECT_EQ(CvVantrelRatioCorrection::BayerZoomVertical(nullptr, &frame), cverrInvalidParameterValue);
    EXPECT_EQ(CvVantrelRatioCorrection::BayerZoomVertical(&frame, nullptr), cverrInvalidParameterValue);
}

}  // namespace
}  // namespace CV
