/*
 * Checks the arithmetic that ties intensifier codes, decibels and normalized gains together.
 * Decibels and normalized gains are integers scaled by 10^6, so 1000000 is 1 dB or a gain of 1.0.
 * Codes map to decibels along a straight line, while normalized gains go through 20 log10 and are
 * held to a grid of significant figures. Setup derives the gain limits from a code range, and the
 * snapping and clamping then rely on those limits.
 */
#include "childdriver/fwcamera/intensifier_gain_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace CV {
namespace {

// dB value of a normalized value without a floor, as the model defines it.
std::int32_t RawNormdB(std::uint64_t v) {
    // v must not be 0, whose logarithm is minus infinity and cannot be cast to an integer.
    return static_cast<std::int32_t>(std::trunc(20.0 * std::log10(v / 1e6) * 1e6));
}

TEST(IntensifierModel, StartsWithItsCreationValues) {
    const IntensifierGainModel m;
    EXPECT_EQ(m.significantFigures, 3);
    EXPECT_EQ(m.dBResolution, 20000u);
    EXPECT_EQ(m.normalizedMinimum, 0u);
    EXPECT_EQ(m.normalizedMaximum, 0u);
    EXPECT_EQ(m.maximumCode, 4095);
    EXPECT_EQ(m.minimumCode, 0);
    EXPECT_DOUBLE_EQ(m.slope, 0.015765398);
    EXPECT_DOUBLE_EQ(m.intercept, 33.5092631);
}

TEST(IntensifierModel, CodesToDecibels) {
    struct Case {
        std::int32_t code;
        std::int32_t normdB;
    };
    const IntensifierGainModel m;
    // Code 4095 gives 0.015765398 x 4095 + 33.5092631 = 98.0685679 dB, cut to 98068567 rather than
    // rounded.
    for (const Case& c : {Case{0, 33509263}, Case{4095, 98068567}, Case{-2125, 7792}}) {
        std::int32_t dB = 0;
        ASSERT_TRUE(m.CodeToNormdB(c.code, &dB)) << c.code;
        EXPECT_EQ(dB, c.normdB) << c.code;
    }
    std::int32_t dB = 7;
    // The line would reach about 33.9 million dB here, too large for 32 bits once scaled by 10^6.
    // The 7 shows that a refused conversion leaves the output alone.
    EXPECT_FALSE(m.CodeToNormdB(std::numeric_limits<std::int32_t>::max(), &dB));
    EXPECT_EQ(dB, 7);
}

TEST(IntensifierModel, DecibelsToCodes) {
    const IntensifierGainModel m;
    // Neighbouring codes lie about 15765 units apart, so the fraction lost by truncation is far
    // too small to move the rounded result to another code.
    for (std::int32_t code = 0; code <= 4095; ++code) {
        std::int32_t dB = 0;
        ASSERT_TRUE(m.CodeToNormdB(code, &dB));
        ASSERT_EQ(m.NormdBToCode(dB), code);
    }
    EXPECT_EQ(m.NormdBToCode(0), -2124);  // -2125.49 + 0.5, toward zero
    // A negative value is taken as unsigned: -1 is 4294.967295 dB.
    EXPECT_EQ(m.NormdBToCode(-1), 270305);
}

TEST(IntensifierModel, StepsOf64BitValues) {
    struct Case {
        std::uint64_t value;
        std::uint64_t step;
    };
    // With 3 figures the step is the place value of the third digit: 47400000 has 8 digits, so
    // 10^5. Shorter values, and 0, get 1.
    const Case cases[] = {
        {0, 1},
        {999, 1},
        {47400000, 100000},
        {80000000000ull, 100000000},
        // 10^11 taken in single precision.
        {12345678901234ull, 99999997952ull},
    };
    const IntensifierGainModel m;
    for (const Case& c : cases) EXPECT_EQ(m.SignificantFigureStep(c.value), c.step) << c.value;
}

TEST(IntensifierModel, SetupFromTheFullCodeRange) {
    IntensifierGainModel m;
    ASSERT_TRUE(m.Setup(0, 4095));
    EXPECT_EQ(m.dBResolution, 2000u);
    EXPECT_EQ(m.significantFigures, 3);
    EXPECT_EQ(m.minimumCode, 0);
    EXPECT_EQ(m.maximumCode, 4095);
    EXPECT_EQ(m.dBMinimum, 33509263);
    EXPECT_EQ(m.dBMaximum, 98068567);
    EXPECT_EQ(m.dBMinimumRoundedUp, 33510000);
    EXPECT_EQ(m.dBMaximumRoundedDown, 98068000);
    EXPECT_EQ(m.normalizedMaximum, 80000000000ull);
    EXPECT_EQ(m.normalizedMinimum, 47400000u);
    // Tightest values on the grid.
    EXPECT_LE(RawNormdB(m.normalizedMaximum), m.dBMaximum);
    // One step up is 80100000000, about 98.073 dB and past the maximum.
    EXPECT_GT(RawNormdB(m.normalizedMaximum + m.SignificantFigureStep(m.normalizedMaximum)),
              m.dBMaximum);
    EXPECT_GE(RawNormdB(m.normalizedMinimum), m.dBMinimum);
    // One step down is 47300000, about 33.497 dB and below the minimum.
    EXPECT_LT(RawNormdB(m.normalizedMinimum - m.SignificantFigureStep(m.normalizedMinimum)),
              m.dBMinimum);
}

TEST(IntensifierModel, SetupRefusesAnEmptyOrReversedRange) {
    for (auto [lo, hi] : {std::pair{5, 5}, std::pair{10, 3}}) {
        IntensifierGainModel m;
        EXPECT_FALSE(m.Setup(lo, hi));
        // A successful Setup changes this to 2000, so the creation value shows that the refusal
        // came before any update.
        EXPECT_EQ(m.dBResolution, 20000u);
        EXPECT_EQ(m.normalizedMaximum, 0u);
    }
}

TEST(IntensifierModel, SnapClampAndDecibels) {
    IntensifierGainModel m;
    // Limits are assigned directly, which keeps these cases independent of Setup.
    m.normalizedMinimum = 1000000;
    m.normalizedMaximum = 80000000000ull;
    struct Case {
        std::uint64_t in;
        std::uint64_t out;
    };
    // Halves round up: 1235000 becomes 1240000. The largest 64-bit value must reach the upper
    // limit without wrapping round during rounding.
    const Case cases[] = {
        {1234567, 1230000},
        {1235000, 1240000},
        {10, 1000000},
        {90000000000ull, 80000000000ull},
        {std::numeric_limits<std::uint64_t>::max(), 80000000000ull},
    };
    for (const Case& c : cases) EXPECT_EQ(m.SnapAndClamp(c.in), c.out) << c.in;

    std::int32_t dB = 0;
    ASSERT_TRUE(m.NormToNormdB(2000000, &dB));
    EXPECT_EQ(dB, 6020599);
    ASSERT_TRUE(m.NormToNormdB(10, &dB));  // clamped to 1.0 first
    EXPECT_EQ(dB, 0);
}

TEST(IntensifierModel, ZeroGainHasNoDecibelValue) {
    // Before set-up both limits are 0: there is no logarithm of 0.
    const IntensifierGainModel m;
    std::int32_t dB = 5;
    EXPECT_FALSE(m.NormToNormdB(1000000, &dB));
    EXPECT_EQ(dB, 5);
}

}  // namespace
}  // namespace CV
