// The histogram calculator: counting by format and Bayer site, the reduction
// of 16-bit counts, regions, scale tables with smoothing, and frames whose
// samples or sizes do not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "capture/display/histogram_calc.h"

namespace orva::capture {
namespace {

// A frame over bytes the test owns.
struct TestFrame {
    std::vector<std::uint8_t> bytes;
    Orva_Frame frame{};

    TestFrame(std::uint32_t format, std::uint32_t width, std::uint32_t height,
              std::uint32_t bytesPerPixel, std::uint16_t bitDepth)
        : bytes(std::size_t{width} * height * bytesPerPixel) {
        frame.pBuffer = bytes.data();
        frame.bufferSize = static_cast<std::uint32_t>(bytes.size());
        frame.size = frame.bufferSize;
        frame.format = format;
        frame.width = width;
        frame.height = height;
        frame.bitDepth = bitDepth;
    }
    void Set16(std::size_t i, std::uint16_t v) { std::memcpy(&bytes[2 * i], &v, 2); }
};

std::uint64_t Total(const CHistogramCalc::Histogram& h) {
    return std::accumulate(h.begin(), h.end(), std::uint64_t{0});
}

TEST(HistogramCalc, MonoEightCountsIntoGreenOnly) {
    TestFrame f(cvfmtMono8, 4, 2, 1, 8);
    for (std::size_t i = 0; i < f.bytes.size(); ++i) f.bytes[i] = static_cast<std::uint8_t>(i * 30);
    CHistogramCalc calc;
    calc.Compute(&f.frame, 0, 0, 0, 0);
    EXPECT_FALSE(calc.IsColour());
    EXPECT_EQ(Total(calc.Channel(1)), 8u);
    EXPECT_EQ(Total(calc.Channel(0)), 0u);
    EXPECT_EQ(calc.Channel(1)[210], 1u);
    EXPECT_EQ(calc.BitDepth(), 8u);
}

TEST(HistogramCalc, MonoEightMatchesAPlainCountOverRegions) {
    // Regions of widths around the eight samples read at a time, at odd
    // columns, on a frame of varied samples and one of a single value.
    struct Region {
        std::uint32_t x, y, width, height;
    };
    const Region regions[] = {{0, 0, 0, 0}, {0, 0, 1, 1},  {3, 1, 7, 2},   {1, 2, 8, 3},
                              {5, 0, 9, 4}, {2, 3, 17, 1}, {0, 0, 133, 5}, {7, 1, 126, 4}};
    for (const bool flat : {false, true}) {
        TestFrame f(cvfmtMono8, 133, 5, 1, 8);
        for (std::size_t i = 0; i < f.bytes.size(); ++i)
            f.bytes[i] = flat ? 77 : static_cast<std::uint8_t>((i * 2654435761u) >> 13);
        CHistogramCalc calc;
        for (const Region& r : regions) {
            SCOPED_TRACE(::testing::Message() << "flat " << flat << " region " << r.x << "," << r.y
                                              << " " << r.width << "x" << r.height);
            calc.Compute(&f.frame, r.x, r.y, r.width, r.height);
            const Region whole = r.width == 0 ? Region{0, 0, 133, 5} : r;
            CHistogramCalc::Histogram want{};
            for (std::uint32_t y = whole.y; y < whole.y + whole.height; ++y)
                for (std::uint32_t x = whole.x; x < whole.x + whole.width; ++x)
                    ++want[f.bytes[std::size_t{y} * 133 + x]];
            EXPECT_EQ(calc.Channel(1), want);
        }
    }
}

TEST(HistogramCalc, BayerSitesFollowThePattern) {
    // One 2 x 2 cell with values 1, 2 / 3, 4: the channel of each value by pattern.
    struct Case {
        std::uint32_t pattern;
        int red, blue;  // the value counted as red and as blue
    };
    for (const Case& c : {Case{0, 1, 4}, Case{1, 2, 3}, Case{2, 3, 2}, Case{3, 4, 1}}) {
        SCOPED_TRACE(c.pattern);
        TestFrame f(cvfmtBayer8, 2, 2, 1, 8);
        f.bytes = {1, 2, 3, 4};
        f.frame.pBuffer = f.bytes.data();
        f.frame.bayerPattern = c.pattern;
        CHistogramCalc calc;
        calc.Compute(&f.frame, 0, 0, 0, 0);
        EXPECT_TRUE(calc.IsColour());
        EXPECT_EQ(calc.Channel(0)[c.red], 1u);
        EXPECT_EQ(calc.Channel(2)[c.blue], 1u);
        EXPECT_EQ(Total(calc.Channel(1)), 2u);
    }
}

TEST(HistogramCalc, TwelveBitBinsAreTheMeanOfSixteenCounts) {
    TestFrame f(cvfmtMono16, 32, 1, 2, 12);
    // 16 samples in the group of bin 3, 15 in the group of bin 9.
    for (std::size_t i = 0; i < 16; ++i) f.Set16(i, static_cast<std::uint16_t>(3 * 16 + i % 16));
    for (std::size_t i = 16; i < 31; ++i) f.Set16(i, 9 * 16 + 2);
    f.Set16(31, 4095);
    CHistogramCalc calc;
    calc.Compute(&f.frame, 0, 0, 0, 0);
    EXPECT_EQ(calc.Channel(1)[3], 1u);
    EXPECT_EQ(calc.Channel(1)[9], 0u);
    EXPECT_EQ(calc.FullBitDepth(), 12u);
}

TEST(HistogramCalc, SamplesAboveTheBitDepthCountIntoTheTopBin) {
    TestFrame f(cvfmtMono16, 16, 1, 2, 8);
    for (std::size_t i = 0; i < 16; ++i) f.Set16(i, 0xFFFF);
    CHistogramCalc calc;
    calc.Compute(&f.frame, 0, 0, 0, 0);
    EXPECT_EQ(calc.Channel(1)[255], 16u);
}

TEST(HistogramCalc, FramesThatDoNotFitComputeNothing) {
    CHistogramCalc calc;
    TestFrame deep(cvfmtMono16, 4, 4, 2, 17);
    calc.Compute(&deep.frame, 0, 0, 0, 0);
    EXPECT_EQ(calc.BitDepth(), 0u);
    TestFrame shallow(cvfmtBayer16, 4, 4, 2, 7);
    calc.Compute(&shallow.frame, 0, 0, 0, 0);
    EXPECT_EQ(calc.BitDepth(), 0u);
    TestFrame shortBuffer(cvfmtMono8, 4, 4, 1, 8);
    shortBuffer.frame.bufferSize = 15;
    calc.Compute(&shortBuffer.frame, 0, 0, 0, 0);
    EXPECT_EQ(calc.BitDepth(), 0u);
    TestFrame planar(cvfmtRgbPlane8, 4, 4, 3, 8);
    calc.Compute(&planar.frame, 0, 0, 0, 0);
    calc.Compute(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(calc.BitDepth(), 0u);
}

TEST(HistogramCalc, RegionsAreClippedToTheFrame) {
    TestFrame f(cvfmtMono8, 10, 4, 1, 8);
    CHistogramCalc calc;
    // A start beyond the width counts from column 0.
    calc.Compute(&f.frame, 12, 1, 3, 2);
    EXPECT_TRUE(calc.RegionUsed());
    EXPECT_EQ(Total(calc.Channel(1)), 6u);
    // The size is cut to the frame.
    calc.Compute(&f.frame, 8, 3, 5, 5);
    EXPECT_EQ(Total(calc.Channel(1)), 2u);
    calc.Compute(&f.frame, 8, 3, 0, 5);
    EXPECT_FALSE(calc.RegionUsed());
    EXPECT_EQ(Total(calc.Channel(1)), 40u);
}

TEST(HistogramCalc, BgrxBytesGoToTheirChannels) {
    TestFrame f(cvfmtBgrx32, 1, 1, 4, 8);
    f.bytes = {10, 20, 30, 99};
    f.frame.pBuffer = f.bytes.data();
    CHistogramCalc calc;
    calc.Compute(&f.frame, 0, 0, 0, 0);
    EXPECT_EQ(calc.Channel(0)[30], 1u);
    EXPECT_EQ(calc.Channel(1)[20], 1u);
    EXPECT_EQ(calc.Channel(2)[10], 1u);
}

TEST(HistogramCalc, ScaledHistogramsFollowTheTableAndAreSmoothed) {
    TestFrame f(cvfmtBayer8, 2, 2, 1, 8);
    f.bytes = {100, 50, 50, 100};  // pattern 0: red 100, blue 100
    f.frame.pBuffer = f.bytes.data();
    CHistogramCalc calc;
    calc.SetScales(1500, 1000, 2000);
    EXPECT_TRUE(calc.ScaleInUse(0));
    EXPECT_FALSE(calc.ScaleInUse(1));
    calc.Compute(&f.frame, 0, 0, 0, 0);
    EXPECT_TRUE(calc.ScaledValid(0));
    EXPECT_FALSE(calc.ScaledValid(1));
    // A slow reference of the table and the left-to-right smoothing.
    CHistogramCalc::Histogram expected{};
    expected[std::min(255u, (500u + 100u * 1500u) / 1000u)] += 1;
    expected[0] = (2 * expected[0] + expected[1]) / 2;
    for (int i = 1; i < 255; ++i)
        expected[i] = (expected[i - 1] + expected[i] + expected[i + 1]) / 2;
    expected[255] = (expected[254] + 2 * expected[255]) / 2;
    EXPECT_EQ(calc.Scaled(0), expected);
    // Unity on every channel turns every scaled histogram off.
    calc.SetScales(1000, 1000, 1000);
    calc.Compute(&f.frame, 0, 0, 0, 0);
    for (int c = 0; c < 3; ++c) EXPECT_FALSE(calc.ScaledValid(c)) << c;
}

}  // namespace
}  // namespace orva::capture
