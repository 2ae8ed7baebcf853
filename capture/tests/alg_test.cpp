// The arithmetic of the capture jobs, with the cases that decide their
// outcome: the auto-expose steps, the measuring region, the means of Bayer
// and plane frames and the two white-balance methods.
#include <gtest/gtest.h>

#include <vector>

#include "capture/alg/auto_expose.h"
#include "capture/alg/measure_region.h"
#include "capture/alg/white_balance.h"

namespace orva::capture {
namespace {

using Maxima = std::array<std::uint8_t, 3>;

TEST(AutoExposeSteps, LevelsDecideTheStep) {
    struct Case {
        const char* name;
        bool colour;
        Maxima maxima;
        ExposeStep step;
    } cases[] = {
        {"mono saturated", false, {0, 255, 0}, ExposeStep::kDecrease},
        {"mono far below", false, {255, 30, 255}, ExposeStep::kIncreaseBy4},
        {"mono at 50", false, {0, 50, 0}, ExposeStep::kIncreaseBy4},
        {"mono below", false, {0, 100, 0}, ExposeStep::kIncreaseBy2},
        {"mono in range", false, {0, 120, 0}, ExposeStep::kInRange},
        {"colour one saturated", true, {90, 255, 90}, ExposeStep::kDecrease},
        {"colour all far below", true, {50, 40, 10}, ExposeStep::kIncreaseBy4},
        {"colour one above 50", true, {51, 40, 10}, ExposeStep::kIncreaseBy2},
        {"colour red in range", true, {200, 90, 90}, ExposeStep::kInRange},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyLevels(c.colour, c.maxima), c.step) << c.name;
}

TEST(AutoExposeSteps, ExposureAdjustmentsAndResult) {
    EXPECT_EQ(AdjustExposure(ExposeStep::kIncreaseBy4, 10000), 40000u);
    EXPECT_EQ(AdjustExposure(ExposeStep::kIncreaseBy2, 10000), 20000u);
    EXPECT_EQ(AdjustExposure(ExposeStep::kDecrease, 10001), 2500u);
    EXPECT_EQ(InRangeExposure(40000, false, {0, 120, 0}), 83333u);
    EXPECT_EQ(InRangeExposure(40000, true, {200, 90, 90}), 50000u);
    // A maximum of 0 never wins.
    EXPECT_EQ(InRangeExposure(1000, true, {0, 125, 250}), 1000u);
}

TEST(MeasureRegionFit, SelectionAgainstTheCamerasRegion) {
    struct Case {
        const char* name;
        std::int64_t wantedX, wantedY, selW, selH, gotX, gotY, gotW, gotH;
        MeasureRegion region;
    } cases[] = {
        {"taken as asked", 100, 50, 40, 30, 100, 50, 40, 30, {0, 0, 40, 30}},
        {"origin moved left and up", 101, 51, 40, 30, 96, 48, 48, 36, {5, 3, 40, 30}},
        {"cut to the frame", 101, 51, 40, 30, 96, 48, 44, 32, {5, 3, 39, 29}},
        {"origin moved right", 100, 50, 40, 30, 104, 52, 36, 28, {0, 0, 36, 28}},
        // The camera moved its region past the selection: nothing left, no wrap.
        {"region past the selection", 100, 50, 4, 4, 120, 60, 16, 16, {0, 0, 0, 0}},
        {"selection past the region", 200, 50, 40, 30, 100, 50, 40, 30, {100, 0, 0, 30}},
    };
    for (const Case& c : cases) {
        const MeasureRegion r =
            FitMeasureRegion(c.wantedX, c.wantedY, c.selW, c.selH, c.gotX, c.gotY, c.gotW, c.gotH);
        EXPECT_EQ(r.x, c.region.x) << c.name;
        EXPECT_EQ(r.y, c.region.y) << c.name;
        EXPECT_EQ(r.width, c.region.width) << c.name;
        EXPECT_EQ(r.height, c.region.height) << c.name;
    }
    EXPECT_TRUE((MeasureRegion{0, 0, 3, 100}).TooSmall());
    EXPECT_TRUE((MeasureRegion{0, 0, 100, 0}).TooSmall());
    EXPECT_FALSE((MeasureRegion{0, 0, 4, 4}).TooSmall());
}

TEST(MeasureRegionFit, BayerCellsStayInsideTheFrame) {
    // An odd origin rounds up; the width is cut so the last cell still fits.
    const MeasureRegion r = BayerCells({5, 3, 12, 9}, 16, 12);
    EXPECT_EQ(r.x, 6);
    EXPECT_EQ(r.y, 4);
    EXPECT_EQ(r.width, 10);
    EXPECT_EQ(r.height, 8);
    // A region ending at an odd frame edge loses the half cell.
    const MeasureRegion edge = BayerCells({1, 0, 16, 4}, 17, 4);
    EXPECT_EQ(edge.x, 2);
    EXPECT_EQ(edge.width, 14);
}

// A Bayer 8 frame whose sites carry red, green and blue of the pattern.
struct BayerFrame {
    BayerFrame(std::uint32_t pattern, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        static constexpr int kSite[4][2][2] = {
            {{0, 1}, {1, 2}}, {{1, 0}, {2, 1}}, {{1, 2}, {0, 1}}, {{2, 1}, {1, 0}}};
        const std::uint8_t rgb[3] = {r, g, b};
        pixels.resize(16 * 8);
        for (std::uint32_t y = 0; y < 8; ++y)
            for (std::uint32_t x = 0; x < 16; ++x)
                pixels[y * 16 + x] = rgb[kSite[pattern][y & 1][x & 1]];
        frame.pBuffer = pixels.data();
        frame.bufferSize = frame.size = static_cast<std::uint32_t>(pixels.size());
        frame.format = 4;
        frame.width = 16;
        frame.height = 8;
        frame.bitDepth = 8;
        frame.bayerPattern = pattern;
    }
    std::vector<std::uint8_t> pixels;
    Orva_Frame frame{};
};

TEST(WhiteBalanceMeans, EveryBayerPatternGivesItsColours) {
    for (std::uint32_t pattern = 0; pattern < 4; ++pattern) {
        BayerFrame f(pattern, 100, 160, 80);
        MeasureRegion region{1, 1, 9, 5};
        ColourMeans means{};
        MeasureMeans(f.frame, &region, &means);
        EXPECT_EQ(means, (ColourMeans{100, 160, 80})) << "pattern " << pattern;
        EXPECT_EQ(region.x, 2);
        EXPECT_EQ(region.width, 8);
    }
    // An unknown pattern and another format leave the means alone.
    BayerFrame f(0, 1, 2, 3);
    f.frame.bayerPattern = 4;
    MeasureRegion region{0, 0, 8, 8};
    ColourMeans means{7, 7, 7};
    MeasureMeans(f.frame, &region, &means);
    EXPECT_EQ(means, (ColourMeans{7, 7, 7}));
    f.frame.format = 2;
    f.frame.bayerPattern = 0;
    MeasureMeans(f.frame, &region, &means);
    EXPECT_EQ(means, (ColourMeans{7, 7, 7}));
}

TEST(WhiteBalanceMeans, PlanesAreAveragedOverTheRegion) {
    std::vector<std::uint8_t> pixels(4 * 4 * 3);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 16; ++i)
            pixels[c * 16 + i] = static_cast<std::uint8_t>(10 * (c + 1) + (i % 4));
    Orva_Frame frame{};
    frame.pBuffer = pixels.data();
    frame.bufferSize = frame.size = 48;
    frame.format = 6;
    frame.width = frame.height = 4;
    MeasureRegion region{2, 0, 2, 4};  // columns 2 and 3: +2 and +3
    ColourMeans means{};
    MeasureMeans(frame, &region, &means);
    EXPECT_EQ(means, (ColourMeans{12, 22, 32}));
}

TEST(WhiteBalanceScales, BayerMeans) {
    EXPECT_EQ(ClassifyScaleMeans({100, 160, 80}), ScaleStep::kInRange);
    EXPECT_EQ(ClassifyScaleMeans({100, 210, 80}), ScaleStep::kReduce);
    EXPECT_EQ(ClassifyScaleMeans({79, 50, 20}), ScaleStep::kIncrease);
    EXPECT_EQ(BalanceScales({100, 160, 80}), (std::array<std::uint32_t, 3>{1600, 1000, 2000}));
}

TEST(WhiteBalanceExposures, NormalisedByTheDoublingCounts) {
    // Blue was doubled once: its mean 120 counts as 60; avg 103.33.
    const auto e = BalanceExposures({30000, 30000, 60000}, {100, 150, 120}, {0, 0, 1});
    EXPECT_EQ(e[0], 31000u);  // red x 1.033
    EXPECT_EQ(e[1], 20666u);  // exposure x 0.689
    EXPECT_EQ(e[2], 51666u);  // blue x 0.861
    // A halved colour's mean counts double.
    const auto h = BalanceExposures({1000, 1000, 1000}, {100, 100, 100}, {-1, 0, 0});
    EXPECT_EQ(h[0], 1333u);
}

}  // namespace
}  // namespace orva::capture
