#include "childdriver/fwcamera/norm_gain_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace CV {
namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// The piecewise model of a 12-bit camera whose default code is 500, with
// limits wide enough not to clamp.
NormGainModel Piecewise(std::uint32_t defaultCode = 500) {
    NormGainModel m;
    m.modelType = 1;
    m.gainMinimumCode = 0;
    m.gainMaximumCode = 4095;
    m.dacRange = 4096;
    m.defaultCode = defaultCode;
    EXPECT_TRUE(m.SetResolution(10000));
    m.normalizedMinimum = 0;
    m.normalizedMaximum = kU32Max;
    m.dBMinimum = std::numeric_limits<std::int32_t>::min();
    m.dBMaximum = std::numeric_limits<std::int32_t>::max();
    return m;
}

// The piecewise model with the given normalized limits.
NormGainModel Limited(std::uint32_t minimum, std::uint32_t maximum) {
    NormGainModel m = Piecewise();
    m.normalizedMinimum = minimum;
    m.normalizedMaximum = maximum;
    return m;
}

NormGainModel Linear(double dBRange, std::uint32_t dacRange, std::uint32_t defaultCode) {
    NormGainModel m = Piecewise(defaultCode);
    m.modelType = 2;
    m.dBRange = dBRange;
    m.dacRange = dacRange;
    return m;
}

TEST(PiecewiseGain, CodeToNormalizeddB) {
    struct Case {
        const char* what;
        std::uint32_t defaultCode;
        std::uint32_t code;
        std::int32_t normdB;
    };
    const Case cases[] = {
        {"default code is 0 dB", 500, 500, 0},
        {"default 2000 is 0 dB", 2000, 2000, 0},
        {"top code", 500, 4095, 30893622},
        {"above the table", 500, 5000, 30893622},
        {"code 0", 500, 0, -3758},  // -3758.9999...: toward zero
        // 500 x 0.007517812 is 3.758906 dB, but lands just below in floating
        // point: truncation gives the integer below.
        {"truncated, not rounded", 500, 1000, 3758905},
        {"segment 3", 500, 3501, 22570114},
        // A default code beyond the table takes the low reference instead.
        {"default above the table", 5000, 4095, 30893622},
    };
    for (const Case& c : cases) {
        const NormGainModel m = Piecewise(c.defaultCode);
        std::int32_t dB = -1;
        ASSERT_TRUE(m.GainCodeToNormGaindB(c.code, &dB)) << c.what;
        EXPECT_EQ(dB, c.normdB) << c.what;
    }
}

TEST(PiecewiseGain, NormalizeddBToCode) {
    struct Case {
        const char* what;
        std::int32_t normdB;
        std::int32_t code;
    };
    const Case cases[] = {
        {"0 dB is the default code", 0, 500},
        {"top of the curve", 30893622, 4095},
        {"beyond the top", 31000000, 4095},
        {"far beyond the top", std::numeric_limits<std::int32_t>::max(), 4095},
        {"segment 2", 3758906, 1000},
        {"below code 0: no lower clamp", -10000000, -1329640},
    };
    const NormGainModel m = Piecewise();
    for (const Case& c : cases) {
        std::int32_t code = 0;
        ASSERT_TRUE(m.NormGaindBToGainCode(c.normdB, &code)) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
}

TEST(PiecewiseGain, EveryCodeSurvivesTheRoundTrip) {
    for (std::uint32_t defaultCode : {500u, 2000u, 3700u}) {
        const NormGainModel m = Piecewise(defaultCode);
        for (std::uint32_t code = 0; code <= 4095; ++code) {
            std::int32_t dB = 0;
            std::int32_t back = -1;
            ASSERT_TRUE(m.GainCodeToNormGaindB(code, &dB));
            ASSERT_TRUE(m.NormGaindBToGainCode(dB, &back));
            ASSERT_EQ(back, static_cast<std::int32_t>(code)) << "default " << defaultCode;
        }
    }
}

TEST(LinearGain, ConversionsAndRoundTrip) {
    const NormGainModel m = Linear(30.8929, 4096, 1000);
    std::int32_t dB = 0;
    ASSERT_TRUE(m.GainCodeToNormGaindB(1000, &dB));
    EXPECT_EQ(dB, 0);
    ASSERT_TRUE(m.GainCodeToNormGaindB(4096, &dB));
    EXPECT_EQ(dB, 23350688);  // (30.8929 - 30.8929 x 1000 / 4096) x 1e6
    for (std::uint32_t code = 0; code <= 4095; ++code) {
        std::int32_t back = -1;
        ASSERT_TRUE(m.GainCodeToNormGaindB(code, &dB));
        ASSERT_TRUE(m.NormGaindBToGainCode(dB, &back));
        ASSERT_EQ(back, static_cast<std::int32_t>(code));
    }
}

TEST(LinearGain, ZeroRangesFailInsteadOfDividingByZero) {
    // A zero DAC range: the default code is 0 dB, every other code has no value.
    const NormGainModel noDac = Linear(30.0, 0, 1000);
    std::int32_t dB = 0;
    EXPECT_FALSE(noDac.GainCodeToNormGaindB(5, &dB));
    EXPECT_FALSE(noDac.GainCodeToNormGaindB(0, &dB));

    // A zero dB range (a camera reporting a dynamic range of 0).
    const NormGainModel flat = Linear(0.0, 4096, 1000);
    std::int32_t code = 0;
    EXPECT_FALSE(flat.NormGaindBToGainCode(1000000, &code));
    EXPECT_FALSE(flat.NormGaindBToGainCode(0, &code));

    // A dB range so large that results do not fit 32 bits.
    const NormGainModel huge = Linear(1e9, 4096, 0);
    EXPECT_FALSE(huge.GainCodeToNormGaindB(4095, &dB));
}

TEST(GainModel, OtherModelTypesHaveNoCodeConversions) {
    for (std::int32_t type : {0, 3, 4, -1}) {
        NormGainModel m = Piecewise();
        m.modelType = type;
        std::int32_t out = 12345;
        EXPECT_FALSE(m.GainCodeToNormGaindB(500, &out)) << type;
        EXPECT_FALSE(m.NormGaindBToGainCode(0, &out)) << type;
        EXPECT_EQ(out, 12345) << type;
        // The normalized conversions do not depend on the type.
        std::uint32_t v = 2000000;
        EXPECT_EQ(m.NormGainToNormGaindB(v), 6020599) << type;
    }
}

TEST(GainModel, SignificantFiguresFromTheResolution) {
    struct Case {
        std::int32_t resolution;
        std::int32_t figures;
    };
    for (const Case& c : {Case{100000, 2}, Case{10000, 3}, Case{2000, 3}, Case{1000, 4},
                          Case{1000000, 1}, Case{10000000, 1}, Case{1, 7}}) {
        NormGainModel m;
        ASSERT_TRUE(m.SetResolution(c.resolution));
        EXPECT_EQ(m.significantFigures, c.figures) << c.resolution;
        EXPECT_EQ(m.dBResolution, c.resolution);
    }
    NormGainModel m;
    m.significantFigures = 5;
    EXPECT_FALSE(m.SetResolution(0));
    EXPECT_FALSE(m.SetResolution(-10000));
    EXPECT_EQ(m.significantFigures, 5);
}

TEST(GainModel, SignificantFigureSteps) {
    struct Case {
        std::uint32_t value;
        std::uint32_t step;
    };
    const Case cases[] = {
        {0, 1},           {1, 1},           {999, 1},       {1000, 10},          {9999, 10},
        {1234567, 10000}, {1000000, 10000}, {999999, 1000}, {kU32Max, 10000000},
    };
    const NormGainModel m = Piecewise();  // 3 significant figures
    for (const Case& c : cases) EXPECT_EQ(m.SignificantFigureStep(c.value), c.step) << c.value;
}

TEST(GainModel, NormalizedGainToDbSnapsAndClamps) {
    struct Case {
        const char* what;
        std::uint32_t minimum, maximum;
        std::uint32_t value;
        std::uint32_t snapped;
        std::int32_t normdB;
    };
    const Case cases[] = {
        {"snap down", 0, kU32Max, 1234567, 1230000, 1798102},
        {"halves snap up", 0, kU32Max, 1235000, 1240000, 1868433},
        {"unity", 0, kU32Max, 1000000, 1000000, 0},
        {"double", 0, kU32Max, 2000000, 2000000, 6020599},
        {"below the minimum clamps first", 500000, 4000000, 1000, 500000, -6020599},
        {"above the maximum", 500000, 4000000, 9000000, 4000000, 12041199},
        {"0.001 is the floor", 0, kU32Max, 1000, 1000, -60000000},
        {"below the floor", 0, kU32Max, 500, 500, -60000000},
        {"zero", 0, kU32Max, 0, 0, -60000000},
        // Snapping near the top must not wrap around to a tiny value.
        {"top of the range", 0, kU32Max, kU32Max, 4290000000u, 72649145},
        {"just below the top", 0, kU32Max, 4294000000u, 4290000000u, 72649145},
    };
    for (const Case& c : cases) {
        const NormGainModel m = Limited(c.minimum, c.maximum);
        std::uint32_t v = c.value;
        EXPECT_EQ(m.NormGainToNormGaindB(v), c.normdB) << c.what;
        EXPECT_EQ(v, c.snapped) << c.what;
    }
}

TEST(GainModel, NormalizeddBToNormalizedGain) {
    struct Case {
        const char* what;
        std::uint32_t minimum, maximum;
        std::int32_t normdB;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"0 dB", 0, kU32Max, 0, 1000000},
        {"+6.0206 dB snaps to 2.0", 0, kU32Max, 6020600, 2000000},
        {"-6.0206 dB", 0, kU32Max, -6020600, 500000},
        {"+20 dB", 0, kU32Max, 20000000, 10000000},
        {"clamped to the maximum", 0, 4000000, 20000000, 4000000},
        {"clamped to the minimum", 500000, kU32Max, -20000000, 500000},
        {"largest dB saturates, then snaps", 0, kU32Max, std::numeric_limits<std::int32_t>::max(),
         4290000000u},
        {"smallest dB", 0, kU32Max, std::numeric_limits<std::int32_t>::min(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Limited(c.minimum, c.maximum).NormGaindBToNormGain(c.normdB), c.value) << c.what;
    }
}

TEST(GainModel, NormalizedValuesSurviveTheRoundTrip) {
    const NormGainModel m = Piecewise();
    for (std::uint32_t v0 : {1000000u, 2000000u, 1230000u, 500000u, 15800000u, 35000000u, 1010u}) {
        std::uint32_t v = v0;
        const std::int32_t dB = m.NormGainToNormGaindB(v);
        EXPECT_EQ(m.NormGaindBToNormGain(dB), v0) << v0;
    }
}

TEST(GainModel, SnapNormalizeddBToTheResolution) {
    struct Case {
        std::int32_t in;
        std::int32_t out;
    };
    NormGainModel m = Piecewise();
    m.dBResolution = 100000;
    m.dBMinimum = -30000000;
    m.dBMaximum = 30000000;
    const Case cases[] = {
        {149999, 100000},
        {150000, 200000},
        {-150000, -200000},
        {-149999, -100000},
        {0, 0},
        {49999, 0},
        {-49999, 0},
        {31000000, 30000000},
        {-31000000, -30000000},
        {std::numeric_limits<std::int32_t>::max(), 30000000},
        {std::numeric_limits<std::int32_t>::min(), -30000000},
    };
    for (const Case& c : cases) EXPECT_EQ(m.SnapNormGaindB(c.in), c.out) << c.in;
}

TEST(GainLimits, PiecewiseCameraWithItsFullCodeRange) {
    NormGainModel m = Piecewise();
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    ASSERT_TRUE(m.GainCodeToNormGaindB(0, &lo));
    ASSERT_TRUE(m.GainCodeToNormGaindB(4095, &hi));
    ASSERT_TRUE(m.SetupNormGainLimits(lo, hi));
    EXPECT_EQ(m.dBMinimum, 0);  // -3758 truncated to the resolution
    EXPECT_EQ(m.dBMaximum, 30890000);
    EXPECT_EQ(m.normalizedMaximum, 35000000u);
    EXPECT_EQ(m.normalizedMinimum, 1000000u);
}

// The normalized maximum is the largest value on the significant-figure grid
// whose dB value is at most M; the minimum the smallest whose dB value is at
// least m.
TEST(GainLimits, LimitsAreTheTightestGridValues) {
    struct Case {
        std::int32_t m, M;
    };
    for (const Case& c : {Case{-3758, 30893622}, Case{-20000000, 20000000}, Case{-6020600, 6020600},
                          Case{-45000000, 1234567}, Case{100000, 200000}}) {
        NormGainModel model = Piecewise();
        ASSERT_TRUE(model.SetupNormGainLimits(c.m, c.M));
        const std::uint32_t max = model.normalizedMaximum;
        const std::uint32_t min = model.normalizedMinimum;
        EXPECT_LE(FlooredNormGaindB(max), c.M) << c.M;
        EXPECT_GT(FlooredNormGaindB(max + model.SignificantFigureStep(max)), c.M) << c.M;
        EXPECT_GE(FlooredNormGaindB(min), c.m) << c.m;
        EXPECT_LE(min, max);
    }
}

TEST(GainLimits, RangesBeyondA32BitGainStillEnd) {
    // Below the 0.001 floor the maximum search runs down to 0 and stops there.
    NormGainModel low = Piecewise();
    ASSERT_TRUE(low.SetupNormGainLimits(-90000000, -70000000));
    EXPECT_EQ(low.normalizedMaximum, 0u);

    // Above what 32 bits can hold the minimum search stops at the top.
    NormGainModel high = Piecewise();
    ASSERT_TRUE(high.SetupNormGainLimits(80000000, 90000000));
    EXPECT_GE(high.normalizedMinimum, kU32Max - 10000000u);
    EXPECT_EQ(high.normalizedMaximum, 4290000000u);

    NormGainModel unset;
    EXPECT_FALSE(unset.SetupNormGainLimits(0, 1000000));
}

}  // namespace
}  // namespace CV
