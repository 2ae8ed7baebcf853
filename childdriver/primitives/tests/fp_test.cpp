/*
 * Checks the functions that read and change the SSE control register MXCSR, and the NaN and finite
 * tests for doubles. The register tests load a known value, make one change and compare both the
 * returned value and the register. MXCSR outlives a test, so a fixture saves and restores it.
 */
#include "childdriver/primitives/prim_fp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Puts MXCSR back as the test found it.
class FpTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = prim_mxcsr_get(); }
    void TearDown() override { prim_mxcsr_load(saved_); }
    std::uint32_t saved_ = 0;
};

}  // namespace

// Only bits under the mask change: 0x1F80 with 0x6000 merged in gives 0x7F80, and the 0x0040 is
// dropped.
TEST_F(FpTest, MxcsrSetMergesUnderMaskAndReturnsPrevious) {
    prim_mxcsr_load(0x1F80);
    EXPECT_EQ(prim_mxcsr_set(0x6000 | 0x0040, 0x6000), 0x1F80u);
    EXPECT_EQ(prim_mxcsr_get(), 0x7F80u);  // DAZ outside the mask stays clear
    EXPECT_EQ(prim_mxcsr_reset(), 0x7F80u);
    EXPECT_EQ(prim_mxcsr_get(), kPrimMxcsrDefault);
}

TEST_F(FpTest, SetRoundingChangesOnlyTheRoundingField) {
    prim_mxcsr_load(0x1F80 | 0x8000);  // flush-to-zero set
    EXPECT_EQ(prim_mxcsr_set_rounding(0x2000), 0x9F80u);
    EXPECT_EQ(prim_mxcsr_get(), 0xBF80u);
    EXPECT_EQ(prim_mxcsr_set_rounding(0x2000), 0xBF80u);
    EXPECT_EQ(prim_mxcsr_get(), 0xBF80u);
}

TEST_F(FpTest, AbstractControlWordMapsRoundingAndMasks) {
    prim_mxcsr_load(0x1F80);
    const std::uint32_t allMasks = kPrimFpInvalid | kPrimFpDenormal | kPrimFpZeroDivide |
                                   kPrimFpOverflow | kPrimFpUnderflow | kPrimFpInexact;
    // An empty mask changes nothing and so serves as a read.
    EXPECT_EQ(prim_fp_control(0, 0), allMasks | kPrimFpPrecision53);
    // Rounding toward zero (abstract 0x300) is MXCSR 0x6000; unmask zero-divide.
    const std::uint32_t now = prim_fp_control(0x300, kPrimFpRoundingMask | kPrimFpZeroDivide);
    EXPECT_EQ(now, (allMasks & ~kPrimFpZeroDivide) | 0x300 | kPrimFpPrecision53);
    // Clearing mask bit 0x0200 and setting 0x6000 turns 0x1F80 into 0x7D80.
    EXPECT_EQ(prim_mxcsr_get(), (0x1F80u & ~0x0200u) | 0x6000u);
}

TEST_F(FpTest, StatusReportsAndClearsFlags) {
    prim_mxcsr_load(0x1F80);
    // Volatile keeps the compiler from folding the division, which must run to raise the flag. The
    // loaded 0x1F80 masks exceptions, so nothing traps.
    volatile double zero = 0.0;
    volatile double r = 1.0 / zero;
    (void)r;
    EXPECT_NE(prim_fp_status() & kPrimFpZeroDivide, 0u);
    EXPECT_NE(prim_fp_clear_status() & kPrimFpZeroDivide, 0u);
    EXPECT_EQ(prim_fp_status(), 0u);
}

// Infinity is neither NaN nor finite, so the two answers are not opposites.
TEST(FpClass, NanAndFinite) {
    struct Case {
        double x;
        int nan;
        int finite;
    };
    const Case cases[] = {
        {0.0, 0, 1},
        {-1.5, 0, 1},
        {std::numeric_limits<double>::denorm_min(), 0, 1},
        {std::numeric_limits<double>::infinity(), 0, 0},
        {-std::numeric_limits<double>::infinity(), 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 1, 0},
        {std::numeric_limits<double>::signaling_NaN(), 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prim_is_nan(c.x), c.nan) << c.x;
        EXPECT_EQ(prim_is_finite(c.x), c.finite) << c.x;
    }
}

TEST(FpClass, DazQueryAnswersZeroOrOne) {
    const std::int32_t daz = prim_has_daz();
    EXPECT_TRUE(daz == 0 || daz == 1);
}
