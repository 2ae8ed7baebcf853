#include "childdriver/fwcamera/config_fields.h"

#include <gtest/gtest.h>

#include <vector>

#include "childdriver/fwcamera/tests/block_builder.h"

namespace CV::regmap {
namespace {

using testblocks::Block;
using testblocks::V;
using F = ConfigField;

// Every case builds a block of `version` holding `raw` at `quadlet` (with room
// for every quadlet of the newest version) and reads `field`.
struct FieldCase {
    const char* what;
    std::uint32_t version;
    std::uint32_t quadlet;
    std::uint32_t raw;
    ConfigField field;
    std::uint32_t expected;
};

// Gain limits: maximum in bits 4-15, minimum in bits 20-31.
constexpr std::uint32_t kLimits = (0x045u << 20) | (0x123u << 4);

const FieldCase kFieldCases[] = {
    // Defaults of quadlet 2, present in every version.
    {"gain default", V(1, 1), 2, (0x321u << 20) | (0x0ABu << 4), F::GainDefault, 0x321},
    {"gain offset default", V(1, 1), 2, (0x321u << 20) | (0x0ABu << 4), F::GainOffsetDefault,
     0x0AB},
    {"sensor width", V(1, 1), 4, (1392u << 16) | 1040u, F::SensorWidth, 1392},
    {"sensor height", V(1, 1), 4, (1392u << 16) | 1040u, F::SensorHeight, 1040},
    {"max bit depth - 1", V(1, 1), 8, 0xFFF3u, F::MaxBitDepthMinus1, 3},
    {"cooler present", V(1, 1), 10, 0x80000000u, F::CoolerPresent, 1},
    {"cooler bit 30 is not it", V(1, 1), 10, 0x40000000u, F::CoolerPresent, 0},
    {"model", V(1, 1), 14, (13u << 16) | 0xFFFFu, F::Model, 13},
    {"sensor kind", V(1, 1), 17, (46u << 16) | (1u << 8), F::SensorKind, 1},
    {"sensor model", V(1, 1), 17, (46u << 16) | (1u << 8), F::SensorModel, 46},
    {"firmware build", V(1, 1), 16, (77u << 16) | 5u, F::FirmwareBuildNumber, 77},
    // Double shot from 1.2 on.
    {"double shot 1.1", V(1, 1), 29, 1, F::DoubleShotSupported, 0},
    {"double shot 1.2", V(1, 2), 29, 1, F::DoubleShotSupported, 1},
    // Gain-model flag from 2.3 on.
    {"gain flag 2.2", V(2, 2), 29, 4, F::GainModelFlag, 0},
    {"gain flag 2.3", V(2, 3), 29, 4, F::GainModelFlag, 1},
    // Gain and offset limits from major 2 on; 4095 / 0 before.
    {"gain max 1.2", V(1, 2), 30, kLimits, F::GainMax, 4095},
    {"gain min 1.2", V(1, 2), 30, kLimits, F::GainMin, 0},
    {"gain max 2.1", V(2, 1), 30, kLimits, F::GainMax, 0x123},
    {"gain min 2.1", V(2, 1), 30, kLimits, F::GainMin, 0x045},
    {"offset max 1.2", V(1, 2), 31, kLimits, F::OffsetMax, 4095},
    {"offset min 1.2", V(1, 2), 31, kLimits, F::OffsetMin, 0},
    {"offset max 2.1", V(2, 1), 31, kLimits, F::OffsetMax, 0x123},
    {"offset min 2.1", V(2, 1), 31, kLimits, F::OffsetMin, 0x045},
    // Exposure resolution from major 2 on; 1000 before.
    {"exposure resolution 1.2", V(1, 2), 35, 250, F::ExposureResolution, 1000},
    {"exposure resolution 2.1", V(2, 1), 35, 250, F::ExposureResolution, 250},
    // Lower exposure halves from major 2 on.
    {"min exposure low 1.2", V(1, 2), 39, 7, F::MinExposureLow, 0},
    {"min exposure low 2.1", V(2, 1), 39, 7, F::MinExposureLow, 7},
    {"max exposure low 2.1", V(2, 1), 40, 9, F::MaxExposureLow, 9},
    // Streaming version once the version quadlet is above 0x20000.
    {"streaming version 1.2", V(1, 2), 41, 0x10002u, F::StreamingVersion, 0},
    {"streaming version 2.1", V(2, 1), 41, 0x10002u, F::StreamingVersion, 2},
    // 8x8 binning from 2.2 on.
    {"8x8 binning 2.1", V(2, 1), 42, 1, F::EightByEightBinning, 0},
    {"8x8 binning 2.2", V(2, 2), 42, 1, F::EightByEightBinning, 1},
    // Gain dynamic range from 2.4 on.
    {"dynamic range 2.3", V(2, 3), 66, 7542236, F::GainDynamicRange, 0},
    {"dynamic range 2.4", V(2, 4), 66, 7542236, F::GainDynamicRange, 7542236},
    // Sub default has no threshold but needs a block long enough (2.6: 79).
    {"sub default 2.5", V(2, 5), 69, 1500, F::SubDefault, 0},
    {"sub default 2.6", V(2, 6), 69, 1500, F::SubDefault, 1500},
    // Trigger delay quadlets lie past the 30 quadlets of 1.2.
    {"trigger delay max 1.2", V(1, 2), 36, 99, F::TriggerDelayMax, 0},
    {"trigger delay max 2.1", V(2, 1), 36, 99, F::TriggerDelayMax, 99},
    // Regulated-cooling set-points: 2.6 is too short, 2.7 holds them.
    {"cooling low 2.6", V(2, 6), 167, (3000u << 16) | 1000u, F::RegulatedCoolingLowRaw, 0},
    {"cooling low 2.7", V(2, 7), 167, (3000u << 16) | 1000u, F::RegulatedCoolingLowRaw, 1000},
    {"cooling high 2.7", V(2, 7), 167, (3000u << 16) | 1000u, F::RegulatedCoolingHighRaw, 3000},
    // EM gain defaults: 2.7 claims the capability but is 176 quadlets long.
    {"EM gain default 2.7", V(2, 7), 176, 40, F::EMGainDefault, 0},
    {"EM gain default 2.8", V(2, 8), 176, 40, F::EMGainDefault, 40},
    {"shutter delay default 2.8", V(2, 8), 177, 12, F::ShutterCloseDelayDefaultRaw, 12},
    {"EM gain max 2.8", V(2, 8), 193, 255, F::EMGainMax, 0},
    {"EM gain max 2.9", V(2, 9), 193, 255, F::EMGainMax, 255},
    {"EM gain min 2.9", V(2, 9), 192, 2, F::EMGainMin, 2},
    {"chan 1 calibration 2.9", V(2, 9), 194, 0x1FF, F::Chan1CalibrationGainDefault, 0xFF},
    {"high gain default 2.9", V(2, 9), 196, 2, F::HighGainModeDefault, 1},
    {"dither default 2.9", V(2, 9), 196, 2, F::DitherModeDefault, 0},
    {"VClock resolution 2.9", V(2, 9), 200, 1000000, F::VClockFrequencyResolution, 1000000},
    // Hardware profile from 2.9 on: 1, 2 or 3, anything else 0.
    {"profile 2.8", V(2, 8), 201, 2, F::HardwareProfile, 0},
    {"profile 2.9", V(2, 9), 201, 2, F::HardwareProfile, 2},
    {"profile 3", V(2, 9), 201, 3, F::HardwareProfile, 3},
    {"profile 4 is none", V(2, 9), 201, 4, F::HardwareProfile, 0},
    {"profile in low bits only", V(2, 11), 201, 0x10001u, F::HardwareProfile, 1},
    // Tweak-register defaults from 2.10 on.
    {"SubCp default 2.9", V(2, 9), 202, 0x1234, F::SubCpDefault, 0},
    {"SubCp default 2.10", V(2, 10), 202, 0x1234, F::SubCpDefault, 0x1234},
    {"MiscCtrl default 2.10", V(2, 10), 208, 0xABCD, F::MiscCtrlDefault, 0xABCD},
    {"MiscCtrl default 2.11", V(2, 11), 208, 0xABCD, F::MiscCtrlDefault, 0xABCD},
    // Unknown versions have no fields: every field answers its fallback.
    {"unknown 2.0 model", V(2, 0), 14, 13u << 16, F::Model, 0},
    {"unknown 2.12 gain max", V(2, 12), 30, kLimits, F::GainMax, 4095},
    {"unknown 3.0 resolution", V(3, 0), 35, 250, F::ExposureResolution, 1000},
    {"unknown 0.0 width", V(0, 0), 4, 640u << 16, F::SensorWidth, 0},
};

TEST(ConfigFields, EachFieldAnswersItsValueOrFallbackByVersion) {
    for (const FieldCase& c : kFieldCases) {
        const auto block = Block(c.version, kMaxBlockLength, {{c.quadlet, c.raw}});
        const ConfigurationBlock view(c.version, block);
        EXPECT_EQ(view.Read(c.field), c.expected) << c.what;
    }
}

TEST(ConfigFields, CapabilityBitsNeedVersion27) {
    struct Cap {
        ConfigField field;
        unsigned bit;
    };
    const Cap caps[] = {
        {F::HighSensitivityModeAvailable, 1},
        {F::BlackoutModeAvailable, 2},
        {F::FanControlAvailable, 3},
        {F::RegulatedCoolingAvailable, 4},
        {F::EMGainAvailable, 6},
        {F::ShutterCloseDelayAvailable, 8},
        {F::DitherControlAvailable, 9},
        {F::HighGainModeAvailable, 10},
        {F::VClockControlAvailable, 11},
        {F::DualChannelSupported, 12},
    };
    for (const Cap& cap : caps) {
        const std::uint32_t onlyThisBit = 1u << cap.bit;
        const auto v27 = Block(V(2, 7), kMaxBlockLength, {{169, onlyThisBit}});
        const auto v28 = Block(V(2, 8), kMaxBlockLength, {{169, ~onlyThisBit}});
        EXPECT_TRUE(ConfigurationBlock(V(2, 7), v27).Flag(cap.field)) << cap.bit;
        EXPECT_FALSE(ConfigurationBlock(V(2, 8), v28).Flag(cap.field)) << cap.bit;
        // Older blocks report none of them, whatever the quadlet holds.
        for (std::uint32_t older : {V(1, 1), V(1, 2), V(2, 1), V(2, 5), V(2, 6)}) {
            const auto b = Block(older, kMaxBlockLength, {{169, 0xFFFFFFFFu}});
            EXPECT_FALSE(ConfigurationBlock(older, b).Flag(cap.field)) << cap.bit;
        }
    }
}

TEST(ConfigFields, NeverReadsPastTheVersionLengthOrTheCopy) {
    // A 1.2 block is 30 quadlets: quadlet 30 and on are not part of it even
    // when the copy is longer.
    auto longCopy = Block(V(1, 2), 64, {{29, 1}, {36, 55}});
    const ConfigurationBlock longView(V(1, 2), longCopy);
    EXPECT_EQ(longView.TableLength(), 30u);
    EXPECT_EQ(longView.UsableLength(), 30u);
    EXPECT_EQ(longView.Read(F::DoubleShotSupported), 1u);
    EXPECT_EQ(longView.Read(F::TriggerDelayMax), 0u);
    EXPECT_EQ(longView.Quadlet(36), 0u);

    // A copy shorter than its version's length: missing fields fall back.
    auto shortCopy = Block(V(2, 11), 20, {{14, 9u << 16}});
    const ConfigurationBlock shortView(V(2, 11), shortCopy);
    EXPECT_EQ(shortView.UsableLength(), 20u);
    EXPECT_EQ(shortView.Read(F::Model), 9u);
    EXPECT_EQ(shortView.Read(F::GainMax), 4095u);
    EXPECT_EQ(shortView.Read(F::ExposureResolution), 1000u);
    EXPECT_EQ(shortView.Read(F::MiscCtrlDefault), 0u);

    // No copy at all.
    const ConfigurationBlock empty(V(2, 11), {});
    EXPECT_EQ(empty.Read(F::Model), 0u);
    EXPECT_EQ(empty.Read(F::GainMax), 4095u);
}

TEST(ConfigFields, OutOfRangeFieldIdReadsZero) {
    const auto block = Block(V(2, 11), kMaxBlockLength, {});
    EXPECT_EQ(ConfigurationBlock(V(2, 11), block).Read(F::Count), 0u);
    EXPECT_EQ(ConfigurationBlock(V(2, 11), block).Read(static_cast<ConfigField>(250)), 0u);
}

}  // namespace
}  // namespace CV::regmap
