// Fields of the configuration block (read-only capabilities and defaults).
//
// Every field has a minimum block version: a camera whose configuration block
// is older answers the field's fallback value. A field whose quadlet lies past
// the block's length (the length of its version, or a shorter copy) also
// answers its fallback, so a block of a version without a length-table entry
// has no fields at all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "childdriver/fwcamera/bit_field.h"
#include "childdriver/fwcamera/register_map.h"

namespace CV::regmap {

enum class ConfigField : std::uint8_t {
    GainOffsetDefault,
    GainDefault,
    MinExposureHigh,  // major 1: microseconds; else upper half of nanoseconds
    SensorHeight,
    SensorWidth,
    MaxRoiHeightBin2,
    MaxRoiWidthBin2,
    MaxRoiHeightBin3,  // also binning 8
    MaxRoiWidthBin3,
    MaxRoiHeightBin4,
    MaxRoiWidthBin4,
    MaxBitDepthMinus1,
    RGBFilterDefaultDelays,
    CoolerPresent,
    UniqueIdHigh,
    UniqueIdLow,
    Model,
    HardwareVersion,
    FirmwareVersion,
    FirmwareBuildNumber,
    SensorKind,
    SensorModel,
    MaxExposureHigh,
    DoubleShotSupported,
    GainModelFlag,
    GainMax,
    GainMin,
    OffsetMax,
    OffsetMin,
    IntensifierModel,
    IntensifierGainMax,
    IntensifierGainMin,
    ExposureResolution,
    TriggerDelayMax,
    TriggerDelayMin,
    TriggerDelayResolution,
    MinExposureLow,
    MaxExposureLow,
    StreamingVersion,
    EightByEightBinning,
    GainDynamicRange,
    SubDefault,
    RegulatedCoolingLowRaw,
    RegulatedCoolingHighRaw,
    Capabilities,
    HighSensitivityModeAvailable,
    BlackoutModeAvailable,
    FanControlAvailable,
    RegulatedCoolingAvailable,
    EMGainAvailable,
    ShutterCloseDelayAvailable,
    DitherControlAvailable,
    HighGainModeAvailable,
    VClockControlAvailable,
    DualChannelSupported,
    EMGainDefault,
    ShutterCloseDelayDefaultRaw,
    EMGainMin,
    EMGainMax,
    Chan1CalibrationGainDefault,
    DitherModeDefault,
    HighGainModeDefault,
    VClockPeriodDefaultRaw,
    VClockPeriodMinRaw,
    VClockPeriodMaxRaw,
    VClockFrequencyResolution,
    HardwareProfile,
    SubCpDefault,
    ResetVhDefault,
    V1VmDefault,
    V2VmDefault,
    V3VmDefault,
    V4VmDefault,
    MiscCtrlDefault,
    Count
};

struct ConfigFieldSpec {
    ConfigField id;
    std::uint16_t quadlet;
    BitField bits;
    std::uint16_t minMajor;  // the field exists from block version minMajor.minMinor on
    std::uint16_t minMinor;
    std::uint32_t fallback;  // answered by older blocks and by blocks too short to hold it
};

// Quadlets 18 to 24 hold the 28-byte serial-number text.
inline constexpr std::uint32_t kSerialNumberFirstQuadlet = 18;
inline constexpr std::uint32_t kSerialNumberQuadlets = 7;
inline constexpr std::uint32_t kSerialNumberBytes = 4 * kSerialNumberQuadlets;

// Configuration blocks from this version on have tweak registers.
inline constexpr BlockVersion kTweakRegistersVersion{2, 10};

namespace config_table {
using F = ConfigField;
inline constexpr std::array<ConfigFieldSpec, static_cast<std::size_t>(ConfigField::Count)>
    kConfigFields{{
        {F::GainOffsetDefault, 2, {4, 15}, 0, 0, 0},
        {F::GainDefault, 2, {20, 31}, 0, 0, 0},
        {F::MinExposureHigh, 3, kWholeQuadlet, 0, 0, 0},
        {F::SensorHeight, 4, kLow16, 0, 0, 0},
        {F::SensorWidth, 4, kHigh16, 0, 0, 0},
        {F::MaxRoiHeightBin2, 5, kLow16, 0, 0, 0},
        {F::MaxRoiWidthBin2, 5, kHigh16, 0, 0, 0},
        {F::MaxRoiHeightBin3, 6, kLow16, 0, 0, 0},
        {F::MaxRoiWidthBin3, 6, kHigh16, 0, 0, 0},
        {F::MaxRoiHeightBin4, 7, kLow16, 0, 0, 0},
        {F::MaxRoiWidthBin4, 7, kHigh16, 0, 0, 0},
        {F::MaxBitDepthMinus1, 8, {0, 3}, 0, 0, 0},
        {F::RGBFilterDefaultDelays, 9, kWholeQuadlet, 0, 0, 0},
        {F::CoolerPresent, 10, Bit(31), 0, 0, 0},
        {F::UniqueIdHigh, 12, kWholeQuadlet, 0, 0, 0},
        {F::UniqueIdLow, 13, kWholeQuadlet, 0, 0, 0},
        {F::Model, 14, kHigh16, 0, 0, 0},
        {F::HardwareVersion, 15, kLow16, 0, 0, 0},
        {F::FirmwareVersion, 16, kLow16, 0, 0, 0},
        {F::FirmwareBuildNumber, 16, kHigh16, 0, 0, 0},
        {F::SensorKind, 17, {8, 11}, 0, 0, 0},
        {F::SensorModel, 17, kHigh16, 0, 0, 0},
        {F::MaxExposureHigh, 26, kWholeQuadlet, 0, 0, 0},
        {F::DoubleShotSupported, 29, Bit(0), 1, 2, 0},
        {F::GainModelFlag, 29, Bit(2), 2, 3, 0},
        {F::GainMax, 30, {4, 15}, 2, 0, 4095},
        {F::GainMin, 30, {20, 31}, 2, 0, 0},
        {F::OffsetMax, 31, {4, 15}, 2, 0, 4095},
        {F::OffsetMin, 31, {20, 31}, 2, 0, 0},
        {F::IntensifierModel, 32, kHigh16, 0, 0, 0},
        {F::IntensifierGainMax, 34, {4, 15}, 0, 0, 0},
        {F::IntensifierGainMin, 34, {20, 31}, 0, 0, 0},
        {F::ExposureResolution, 35, kWholeQuadlet, 2, 0, 1000},
        {F::TriggerDelayMax, 36, kWholeQuadlet, 0, 0, 0},
        {F::TriggerDelayMin, 37, kWholeQuadlet, 0, 0, 0},
        {F::TriggerDelayResolution, 38, kWholeQuadlet, 0, 0, 0},
        {F::MinExposureLow, 39, kWholeQuadlet, 2, 0, 0},
        {F::MaxExposureLow, 40, kWholeQuadlet, 2, 0, 0},
        // Present when the version quadlet is above 0x20000, that is from 2.1 on.
        {F::StreamingVersion, 41, kLow16, 2, 1, 0},
        {F::EightByEightBinning, 42, Bit(0), 2, 2, 0},
        {F::GainDynamicRange, 66, kWholeQuadlet, 2, 4, 0},
        {F::SubDefault, 69, kWholeQuadlet, 0, 0, 0},
        {F::RegulatedCoolingLowRaw, 167, kLow16, 0, 0, 0},
        {F::RegulatedCoolingHighRaw, 167, kHigh16, 0, 0, 0},
        {F::Capabilities, 169, kWholeQuadlet, 2, 7, 0},
        {F::HighSensitivityModeAvailable, 169, Bit(1), 2, 7, 0},
        {F::BlackoutModeAvailable, 169, Bit(2), 2, 7, 0},
        {F::FanControlAvailable, 169, Bit(3), 2, 7, 0},
        {F::RegulatedCoolingAvailable, 169, Bit(4), 2, 7, 0},
        {F::EMGainAvailable, 169, Bit(6), 2, 7, 0},
        {F::ShutterCloseDelayAvailable, 169, Bit(8), 2, 7, 0},
        {F::DitherControlAvailable, 169, Bit(9), 2, 7, 0},
        {F::HighGainModeAvailable, 169, Bit(10), 2, 7, 0},
        {F::VClockControlAvailable, 169, Bit(11), 2, 7, 0},
        {F::DualChannelSupported, 169, Bit(12), 2, 7, 0},
        {F::EMGainDefault, 176, kLow16, 0, 0, 0},
        {F::ShutterCloseDelayDefaultRaw, 177, kLow16, 0, 0, 0},
        {F::EMGainMin, 192, kLow16, 0, 0, 0},
        {F::EMGainMax, 193, kLow16, 0, 0, 0},
        {F::Chan1CalibrationGainDefault, 194, {0, 7}, 0, 0, 0},
        {F::DitherModeDefault, 196, Bit(0), 0, 0, 0},
        {F::HighGainModeDefault, 196, Bit(1), 0, 0, 0},
        {F::VClockPeriodDefaultRaw, 197, kLow16, 0, 0, 0},
        {F::VClockPeriodMinRaw, 198, kLow16, 0, 0, 0},
        {F::VClockPeriodMaxRaw, 199, kLow16, 0, 0, 0},
        {F::VClockFrequencyResolution, 200, kWholeQuadlet, 0, 0, 0},
        // Only 1, 2 and 3 are profiles; ConfigurationBlock maps other values to 0.
        {F::HardwareProfile, 201, kLow16, 2, 9, 0},
        {F::SubCpDefault, 202, kLow16, 2, 10, 0},
        {F::ResetVhDefault, 203, kLow16, 2, 10, 0},
        {F::V1VmDefault, 204, kLow16, 2, 10, 0},
        {F::V2VmDefault, 205, kLow16, 2, 10, 0},
        {F::V3VmDefault, 206, kLow16, 2, 10, 0},
        {F::V4VmDefault, 207, kLow16, 2, 10, 0},
        {F::MiscCtrlDefault, 208, kLow16, 2, 10, 0},
    }};
}  // namespace config_table
using config_table::kConfigFields;

constexpr const ConfigFieldSpec& SpecOf(ConfigField f) {
    return kConfigFields[static_cast<std::size_t>(f)];
}

// A read-only view of a configuration-block copy: its version quadlet and the
// quadlets read. The view never reads past the shorter of the copy and the
// length of its version.
class ConfigurationBlock {
public:
    ConfigurationBlock() = default;
    ConfigurationBlock(std::uint32_t versionQuadlet, std::span<const std::uint32_t> quadlets);

    BlockVersion Version() const { return version_; }
    std::uint32_t VersionQuadlet() const { return version_.Quadlet(); }
    // Length of the block's version from the length table (0 for an unknown version).
    std::uint32_t TableLength() const { return tableLength_; }
    // Quadlets that fields can be read from: the shorter of copy and table length.
    std::uint32_t UsableLength() const { return static_cast<std::uint32_t>(quadlets_.size()); }
    bool AtLeast(std::uint32_t major, std::uint32_t minor) const {
        return CheckVersionAtLeast(version_, major, minor);
    }

    // The field's value, or its fallback for an older or too short block.
    std::uint32_t Read(ConfigField field) const;
    bool Flag(ConfigField field) const { return Read(field) != 0; }
    // Whole quadlet `index`, or 0 past the usable length.
    std::uint32_t Quadlet(std::uint32_t index) const;

private:
    BlockVersion version_;
    std::uint32_t tableLength_ = 0;
    std::span<const std::uint32_t> quadlets_;
};

}  // namespace CV::regmap
