// Register codes of the camera settings and their unit conversions.
#include <gtest/gtest.h>

#include "childdriver/fwcamera/packet_rules.h"
#include "childdriver/fwcamera/setting_codes.h"

namespace CV::codes {
namespace {

TEST(SettingCodes, EveryTriggerModeReadsBackFromItsCode) {
    for (std::uint32_t mode = 0; mode < kTriggerModeCount; ++mode) {
        const TriggerCode c = kTriggerCodes[mode];
        EXPECT_EQ(TriggerModeFromKind(c.kind, c.variant != 0), mode) << mode;
    }
    // The double-shot edge kind reads as the edge modes; unknown kinds as free run.
    EXPECT_EQ(TriggerModeFromKind(kDoubleShotEdgeKind, false), 1u);
    EXPECT_EQ(TriggerModeFromKind(kDoubleShotEdgeKind, true), 2u);
    EXPECT_EQ(TriggerModeFromKind(6, true), 0u);
    EXPECT_EQ(TriggerModeFromKind(15, false), 0u);
}

TEST(SettingCodes, BitDepthAndBinningCodes) {
    struct Case {
        std::uint32_t bits;
        std::optional<std::uint32_t> code;
        std::uint32_t readBack;  // on a 14-bit camera
    };
    const Case cases[] = {{8, 0, 8}, {10, 1, 14}, {12, 1, 14}, {14, 3, 14}, {16, 1, 14},
                          {9, std::nullopt, 0}, {0, std::nullopt, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(BitDepthCode(c.bits), c.code) << c.bits;
        if (c.code) {
            EXPECT_EQ(BitDepthFromCode(*c.code, 14), c.readBack) << c.bits;
        }
    }
    EXPECT_EQ(BitDepthFromCode(2, 14), 12u);
    EXPECT_EQ(BinningCode(3), BinningCode(8));
    EXPECT_EQ(BinningCode(4), 3u);
    EXPECT_FALSE(BinningCode(0));
    EXPECT_FALSE(BinningCode(16));
}

TEST(SettingCodes, UnitConversions) {
    EXPECT_EQ(CoolingCelsiusToRaw(-55), 0u);
    EXPECT_EQ(CoolingCelsiusToRaw(0), 2145u);  // 55 x 39.0095 - 0.5
    EXPECT_EQ(ShutterRawToDelay(4095), 26208u);
    EXPECT_EQ(ShutterDelayToRaw(26208), 4095u);
    EXPECT_EQ(VClockRawToPeriod(60, 20'000'000), 3000u);
    EXPECT_EQ(VClockPeriodToRaw(3000, 20'000'000), 60u);
    // Without a resolution there is no period.
    EXPECT_EQ(VClockRawToPeriod(60, 0), 0u);
    EXPECT_EQ(StartColourCode(2), 0u);
    EXPECT_EQ(StartColourCode(1), 1u);
}

TEST(PacketRules, SizesAreWholeQuadletsAndNeverBelowTheOverhead) {
    // A largest packet smaller than the overhead carries no data.
    EXPECT_EQ(packet::RequiredPacketSize({1, 8, 20.0f}, true, {32, 400}), 40);
    EXPECT_EQ(packet::RequiredPacketSize({1, 8, 20.0f}, false, {32, 400}), 56);
    for (std::uint32_t depth = 8; depth <= 16; ++depth) {
        EXPECT_EQ(packet::RequiredPacketSize({3, depth, 25.0f}, false, {4096, 400}) % 4, 0)
            << depth;
    }
}

}  // namespace
}  // namespace CV::codes
