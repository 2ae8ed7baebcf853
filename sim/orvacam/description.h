// The data description a simulated camera is built from: identity, block
// versions, sensor, speed and the layout that decides where the model
// quadlet sits. Everything the configuration block holds derives from it;
// configQuadlets overrides single configuration quadlets last, for whatever
// a test needs that has no named field.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/fw1394/types.h"
#include "sim/orvacam/colour_scene.h"
#include "sim/orvacam/register_map.h"

namespace orva::sim::orvacam {

// The maker's 24-bit IEEE company id (a build setting, ORVA_FW_COMPANY_ID).
#ifndef ORVA_FW_COMPANY_ID
#define ORVA_FW_COMPANY_ID 0x0C7A71
#endif
inline constexpr std::uint32_t kMakerCompanyId = ORVA_FW_COMPANY_ID;
// The company id of the simulated host controllers' own nodes: not the maker's.
inline constexpr std::uint32_t kForeignCompanyId = 0x00E0A1;

enum class SensorKind : std::uint8_t { Monochrome = 0, Bayer = 1 };

// Capability bits of configuration quadlet 169.
namespace capability {
inline constexpr std::uint32_t kHighSensitivity = 1u << 1;
inline constexpr std::uint32_t kBlackout = 1u << 2;
inline constexpr std::uint32_t kFanControl = 1u << 3;
inline constexpr std::uint32_t kRegulatedCooling = 1u << 4;
inline constexpr std::uint32_t kEmGain = 1u << 6;
inline constexpr std::uint32_t kShutterCloseDelay = 1u << 8;
inline constexpr std::uint32_t kDither = 1u << 9;
inline constexpr std::uint32_t kHighGain = 1u << 10;
inline constexpr std::uint32_t kVClock = 1u << 11;
inline constexpr std::uint32_t kDualChannel = 1u << 12;
}  // namespace capability

struct CameraDescription {
    // Identity.
    std::uint16_t model = 13;     // model code: upper 16 bits of the model quadlet
    std::uint16_t modelLow = 0;   // lower 16 bits of the model quadlet
    std::uint64_t guid = 0;       // 0: (company id << 40) | serial index
    std::uint32_t serialIndex = 1;
    std::uint32_t companyId = kMakerCompanyId;
    std::string serial = "SIM0001";  // at most 28 characters
    std::uint16_t firmwareVersion = 103;
    std::uint16_t firmwareBuild = 6;
    std::uint16_t hardwareVersion = 1;
    std::uint16_t hardwareProfile = 0;  // configuration quadlet 201 (2.9 and later)

    // Bus.
    fw1394::Speed speed = fw1394::Speed::S400;
    Layout layout = Layout::Primary;

    // Block versions (a version without a length-table entry serves only its
    // version quadlet).
    BlockVersion root{1, 1};
    BlockVersion config{2, 11};
    BlockVersion control{2, 8};
    BlockVersion command{1, 2};
    BlockVersion status{1, 3};
    BlockVersion stream{1, 2};

    // Sensor.
    std::uint16_t width = 1392;
    std::uint16_t height = 1040;
    std::uint8_t maxBitDepth = 12;
    SensorKind sensorKind = SensorKind::Monochrome;
    std::uint8_t bayerPattern = kBayerFirst;  // Bayer sensors: colour pattern of sensor pixel (0, 0), 5-8
    std::uint16_t ccdModel = 6;
    bool binning8 = false;          // binning code 2 is 8x8 instead of 3x3
    std::uint16_t streamingVersion = 1;
    bool interlaced = false;        // frames as two fields (even lines, then odd lines)

    // Gain, offset, exposure.
    std::uint16_t gainDefault = 1024;
    std::uint16_t gainMin = 0;
    std::uint16_t gainMax = 4095;
    std::uint16_t offsetDefault = 100;
    std::uint16_t offsetMin = 0;
    std::uint16_t offsetMax = 4095;
    std::uint32_t gainRangeFactor = 8300781;  // range in dB = 4096 x value / 1e9 (about 34 dB)
    std::uint64_t minExposureNs = 10'000;
    std::uint64_t maxExposureNs = 3'600'000'000'000ull;
    std::uint32_t exposureResolution = 1000;
    // The gain sits in the direct 8-bit register (control quadlet 26, default
    // in configuration quadlet 178) instead of control quadlet 5.
    bool directGain = false;

    // Cooling and features.
    bool cooler = true;
    std::uint32_t capabilities = capability::kRegulatedCooling | capability::kFanControl;
    std::uint16_t coolingRawMin = 1560;  // about -15 degrees
    std::uint16_t coolingRawMax = 2146;  // 0 degrees
    std::uint32_t coolingSettleMillis = 2000;  // lock after this long with the cooler on
    bool doubleShot = false;

    // Streaming: idle cycles (filler packets) between frames; the block size
    // and group exponent of streaming version 0.
    std::uint32_t frameGapCycles = 8;
    std::uint32_t v0BlockQuadlets = 128;
    std::uint8_t v0GroupExponent = 2;

    // What the camera looks at (colour_scene.h); the camera's SetScene changes it.
    SceneConfig scene{};

    // Raw configuration quadlets {index, value}, applied after everything above.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> configQuadlets{};

    std::uint64_t Guid() const {
        return guid ? guid : (std::uint64_t{companyId & 0xFFFFFF} << 40) | serialIndex;
    }
    std::uint32_t ModelQuadlet() const { return (std::uint32_t{model} << 16) | modelLow; }
    std::uint32_t ModelAddress() const {
        return layout == Layout::Primary ? kModelAddressPrimary : kModelAddressAlternative;
    }
    BlockVersion VersionOf(Block block) const;
};

// The configuration block of a description: the version quadlet, then every
// field the block's version has room for. At least one quadlet long.
std::vector<std::uint32_t> BuildConfigBlock(const CameraDescription& d);

// Quadlets a block of that version serves (its table length, at least 1).
std::uint32_t ServedLength(Block block, BlockVersion version);

}  // namespace orva::sim::orvacam
