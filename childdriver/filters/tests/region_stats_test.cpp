// Region statistics over one-plane and colour frames.
#include <gtest/gtest.h>

#include <vector>

#include "childdriver/filters/region_stats.h"
#include "childdriver/image/image_enums.h"

namespace CV {
namespace {

// The region is given as column, row, width and height. The mean is 102 / 6 = 17. A region read
// one column too wide would find 24 and one row too tall at least 31, so the maximum of 23 also
// pins down the right and lower edges.
TEST(RegionStatsTest, MeanAndMaximumTakeExactlyTheRegionsSamples) {
    // 5 x 4 frame, sample = 10 x row + column; the 3 x 2 region at (1, 1)
    // holds 11, 12, 13, 21, 22, 23.
    std::vector<std::uint8_t> samples;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 5; ++c) samples.push_back(static_cast<std::uint8_t>(10 * r + c));
    }
    const FrameView frame{samples.data(), samples.size(), 5, 4, cvfmtMono8};
    std::uint32_t result = 0;
    ASSERT_EQ(RegionMeanOrMaxByFormat(frame, {1, 1, 3, 2}, kRegionMean, &result), kFilterWrote);
    EXPECT_EQ(result, (11u + 12 + 13 + 21 + 22 + 23) / 6);
    ASSERT_EQ(RegionMeanOrMaxByFormat(frame, {1, 1, 3, 2}, kRegionMaximum, &result), kFilterWrote);
    EXPECT_EQ(result, 23u);
}

TEST(RegionStatsTest, EmptyRegionsAndUnknownKindsWriteNothing) {
    std::vector<std::uint8_t> samples(20, 9);
    const FrameView frame{samples.data(), samples.size(), 5, 4, cvfmtBayer8};
    // The start value 77 cannot come from samples that are all 9, so it shows that result was left
    // alone. These calls still return kFilterWrote, so a caller has to give result a sensible
    // value beforehand and cannot learn from the status that nothing was measured.
    std::uint32_t result = 77;
    EXPECT_EQ(RegionMeanOrMaxByFormat(frame, {1, 1, 0, 2}, kRegionMean, &result), kFilterWrote);
    EXPECT_EQ(RegionMeanOrMaxByFormat(frame, {1, 1, 2, 0}, kRegionMean, &result), kFilterWrote);
    EXPECT_EQ(RegionMeanOrMaxByFormat(frame, {1, 1, 2, 2}, 3, &result), kFilterWrote);
    EXPECT_EQ(result, 77u);
}

TEST(RegionStatsTest, RefusesFormatsWithoutLayoutAndRegionsOutsideTheFrame) {
    std::vector<std::uint8_t> samples(60, 9);
    std::uint32_t r = 77, g = 77, b = 77;
    struct Case {
        const char* what;
        std::uint32_t format;
        FrameRegion region;
        std::size_t bytes;
        bool colour;
    };
    // The frame is 5 x 4, so it needs 60 bytes at three bytes a pixel and 40 at 16 bits a sample;
    // 59 and 39 are each one short. Those two cases ask for a single pixel that does lie in the
    // buffer, which shows that the whole frame is checked and not just the region. The region
    // cases overrun by one: 4 + 2 > 5 columns and 3 + 2 > 4 rows.
    const Case cases[] = {
        {"colour format measured as one plane", cvfmtRgb24, {0, 0, 2, 2}, 60, false},
        {"Bayer format measured by colour", cvfmtBayer8, {0, 0, 2, 2}, 60, true},
        {"region past the right edge", cvfmtMono8, {4, 0, 2, 2}, 60, false},
        {"region past the bottom", cvfmtRgb24, {0, 3, 2, 2}, 60, true},
        {"buffer shorter than the frame", cvfmtRgb24, {0, 0, 1, 1}, 59, true},
        {"16-bit buffer shorter than the frame", cvfmtMono16, {0, 0, 1, 1}, 39, false},
    };
    for (const Case& c : cases) {
        const FrameView frame{samples.data(), c.bytes, 5, 4, c.format};
        const FilterStatus status = c.colour ? RegionMeanOrMaxRGBByFormat(frame, c.region, kRegionMean, &r, &g, &b)
                                             : RegionMeanOrMaxByFormat(frame, c.region, kRegionMean, &r);
        EXPECT_EQ(status, 3) << c.what;
        EXPECT_EQ(r, 77u) << c.what;
    }
}

TEST(RegionStatsTest, ColourFramesAreMeasuredPerColourInEveryLayout) {
    // 2 x 1 pixels: red 10 and 30, green 20 and 40, blue 50 and 70.
    struct Case {
        std::uint32_t format;
        std::vector<std::uint16_t> samples;
    };
    // The same two pixels in every layout, so one set of results fits all: (10 + 30) / 2 = 20, (20
    // + 40) / 2 = 30 and (50 + 70) / 2 = 60. The fourth byte of the 32-bit layouts is 255, so
    // reading it as a colour would change both the mean and the maximum.
    const Case cases[] = {
        {cvfmtRgbPlane8, {10, 30, 20, 40, 50, 70}},
        {cvfmtBgr24, {50, 20, 10, 70, 40, 30}},
        {cvfmtXrgb32, {255, 10, 20, 50, 255, 30, 40, 70}},
        {cvfmtBgrx32, {50, 20, 10, 255, 70, 40, 30, 255}},
        {cvfmtRgb24, {10, 20, 50, 30, 40, 70}},
        {cvfmtRgbx32, {10, 20, 50, 255, 30, 40, 70, 255}},
        {cvfmtRgbPlane16, {10, 30, 20, 40, 50, 70}},
        {cvfmtRgb48, {10, 20, 50, 30, 40, 70}},
    };
    for (const Case& c : cases) {
        const bool deep = c.format == cvfmtRgbPlane16 || c.format == cvfmtRgb48;
        std::vector<std::uint8_t> bytes;
        for (std::uint16_t v : c.samples) {
            bytes.push_back(static_cast<std::uint8_t>(v));
            // A zero high byte is enough because the sample values stay below 256.
            if (deep) bytes.push_back(0);  // little-endian host
        }
        const FrameView frame{bytes.data(), bytes.size(), 2, 1, c.format};
        std::uint32_t r = 0, g = 0, b = 0;
        ASSERT_EQ(RegionMeanOrMaxRGBByFormat(frame, {0, 0, 2, 1}, kRegionMean, &r, &g, &b), kFilterWrote) << c.format;
        EXPECT_EQ(r, 20u) << c.format;
        EXPECT_EQ(g, 30u) << c.format;
        EXPECT_EQ(b, 60u) << c.format;
        ASSERT_EQ(RegionMeanOrMaxRGBByFormat(frame, {0, 0, 2, 1}, kRegionMaximum, &r, &g, &b), kFilterWrote);
        EXPECT_EQ(r, 30u) << c.format;
        EXPECT_EQ(b, 70u) << c.format;
    }
}

}  // namespace
}  // namespace CV
