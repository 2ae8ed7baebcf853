/*
 * Checks the helpers that move register fields in and out of a quadlet copy of the control block,
 * and those that turn status bits and codes into values, all without a camera. The shadow tests
 * write a field, then compare the whole quadlet as well as the field read back, so a shift or mask
 * that spills into a neighbour shows. The code tests walk tables of raw codes, including ones
 * without a meaning, to fix what the helpers answer for them.
 */
#include "childdriver/fwcamera/control_fields.h"

#include <gtest/gtest.h>

#include <vector>

#include "childdriver/fwcamera/tests/block_builder.h"

namespace CV::regmap {
namespace {

using testblocks::Block;
using testblocks::V;

TEST(ControlShadow, WritesOnlyTheFieldsBits) {
    std::vector<std::uint32_t> shadow(16, 0xFFFFFFFFu);
    // The quadlet starts as all ones so that cleared bits show as well as set ones: 0x123 lands in
    // the top 12 bits and the 20 bits below stay 0xFFFFF.
    ASSERT_TRUE(WriteShadowField(shadow, control::kGainCode, 0x123));
    EXPECT_EQ(shadow[5], 0x123FFFFFu);
    EXPECT_EQ(ReadShadowField(shadow, control::kGainCode), 0x123u);
    EXPECT_EQ(ReadShadowField(shadow, control::kOffset), 0xFFFu);

    // Values wider than the field keep only the field's width.
    ASSERT_TRUE(WriteShadowField(shadow, control::kBinningCode, 7));
    EXPECT_EQ(shadow[2], 0xFFFFFFFFu);
    // Writing 7 was cut to 3, which left the all-ones quadlet as it was. The low two bits of 4 are
    // 0, so a write that saturated instead of masking would fail here.
    ASSERT_TRUE(WriteShadowField(shadow, control::kBinningCode, 4));
    EXPECT_EQ(shadow[2], 0xFFFFFFFCu);

    ASSERT_TRUE(WriteShadowField(shadow, control::kExposureHigh, 0x01020304u));
    EXPECT_EQ(shadow[6], 0x01020304u);
}

TEST(ControlShadow, RefusesQuadletsPastTheShadow) {
    // A 1.1 control block is 15 quadlets: the lower exposure half (15) and the
    // tweak registers are not part of it.
    std::vector<std::uint32_t> shadow(15, 0u);
    const std::vector<std::uint32_t> before = shadow;
    EXPECT_FALSE(WriteShadowField(shadow, control::kExposureLow, 5));
    EXPECT_FALSE(WriteShadowField(shadow, control::kMiscCtrl, 5));
    EXPECT_EQ(shadow, before);
    EXPECT_EQ(ReadShadowField(shadow, control::kExposureLow), 0u);
    EXPECT_TRUE(WriteShadowField(shadow, control::kCoolerOn, 1));
    EXPECT_EQ(ReadShadowField(shadow, control::kCoolerOn), 1u);
}

TEST(CoolingLock, BothLowStatusBitsMeanLocked) {
    struct Case {
        const char* what;
        std::uint32_t version;
        std::size_t length;
        std::uint32_t quadlet1;
        bool locked;
    };
    const Case cases[] = {
        {"both bits", V(1, 1), 2, 3, true},
        {"bit 0 only", V(1, 1), 2, 1, false},
        {"bit 1 only", V(1, 3), 4, 2, false},
        {"other bits ignored", V(1, 3), 4, 0xFFFFFFF3u, true},
        {"unknown version", V(1, 4), 4, 3, false},
        {"copy too short", V(1, 1), 1, 3, false},
    };
    for (const Case& c : cases) {
        const auto status = Block(c.version, c.length, {{1, c.quadlet1}});
        EXPECT_EQ(IsCoolingLocked(c.version, status), c.locked) << c.what;
    }
}

TEST(ControlCodes, ReadoutFrequencyCodes) {
    const float expected[] = {20.0f, 10.0f, 5.0f, 2.5f, 25.0f, 30.0f, 35.0f, 40.0f};
    for (std::uint32_t code = 0; code < 16; ++code) {
        const float mhz = code < 8 ? expected[code] : 0.0f;
        EXPECT_EQ(ReadoutFrequencyFromCode(code), mhz) << code;
        if (code < 8) {
            EXPECT_EQ(ReadoutCodeFromFrequency(mhz), code);
        }
    }
    EXPECT_FALSE(ReadoutCodeFromFrequency(0.0f).has_value());
    // The match is exact: 24 is not rounded to the nearby 25 of code 4.
    EXPECT_FALSE(ReadoutCodeFromFrequency(24.0f).has_value());
}

TEST(ControlCodes, BinningCodes) {
    struct Case {
        std::uint32_t code;
        bool eightByEight;
        std::uint32_t binning;
    };
    // The flag changes the meaning of code 2 alone: 3 without it, 8 with it.
    const Case cases[] = {{0, false, 1}, {1, false, 2}, {2, false, 3}, {3, false, 4},
                          {0, true, 1},  {1, true, 2},  {2, true, 8},  {3, true, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(BinningFromCode(c.code, c.eightByEight), c.binning) << c.code;
    }
}

}  // namespace
}  // namespace CV::regmap
