// The camera's picture of its register map, decoded from the quadlets that
// ReadCameraInfo reads: the root directory with the block addresses, every
// block's version and length, and the configuration block's fields with the
// fallbacks of older versions applied.
//
// Decoding takes the raw quadlets and version quadlets, so it needs no bus.
// Nothing is read past the shorter of a copy and its version's table length.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "childdriver/fwcamera/config_fields.h"
#include "childdriver/fwcamera/register_map.h"

namespace CV::regmap {

struct BlockInfo {
    std::uint32_t address = 0;
    std::uint32_t versionQuadlet = 0;
    BlockVersion version;
    std::uint32_t length = 0;  // quadlets, from the block's table; 0 for an unknown version
};

struct RootDirectory {
    BlockInfo block;  // address kRegistersAddress
    // Known version and long enough to hold every block address.
    bool complete = false;
    std::uint32_t configurationAddress = 0;
    std::uint32_t controlAddress = 0;
    std::uint32_t commandAddress = 0;
    std::uint32_t statusAddress = 0;
    std::uint32_t streamAddress = 0;
};

// Decodes a root-directory copy read at kRegistersAddress.
RootDirectory DecodeRootDirectory(std::uint32_t versionQuadlet,
                                  std::span<const std::uint32_t> quadlets);

// What ReadCameraInfo read, as raw quadlets. The configuration and status
// copies start with their version quadlet (quadlet 0).
struct RegisterPicture {
    std::uint32_t rootVersion = 0;
    std::span<const std::uint32_t> root;
    std::uint32_t configurationVersion = 0;
    std::span<const std::uint32_t> configuration;
    std::uint32_t streamVersion = 0;
    std::uint32_t commandVersion = 0;
    std::uint32_t controlVersion = 0;
    std::uint32_t statusVersion = 0;
    std::span<const std::uint32_t> status;
};

enum class SensorKind : std::uint8_t { Monochrome = 0, Bayer = 1, None = 0xFF };

struct MaxRoi {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Optional features named by the capability bits (configuration 2.7 and later).
struct Capabilities {
    bool highSensitivityMode = false;
    bool blackoutMode = false;
    bool fanControl = false;
    bool regulatedCooling = false;
    bool emGain = false;
    bool shutterCloseDelay = false;
    bool ditherControl = false;
    bool highGainMode = false;
    bool vClockControl = false;
    bool dualChannel = false;
};

struct CameraInfo {
    RootDirectory root;
    BlockInfo configuration;
    BlockInfo control;
    BlockInfo command;
    BlockInfo status;
    BlockInfo stream;

    // Identity.
    std::uint32_t model = 0;
    std::uint64_t uniqueId = 0;
    std::uint32_t hardwareVersion = 0;  // quadlet 15 before 2.9, else the hardware profile
    std::uint32_t hardwareProfile = 0;  // 1, 2 or 3; 0 for none
    std::uint32_t firmwareVersion = 0;
    std::uint32_t firmwareBuildNumber = 0;
    std::array<std::uint32_t, kSerialNumberQuadlets> serialNumber{};

    // Sensor and geometry.
    std::uint32_t sensorModel = 0;
    SensorKind sensorKind = SensorKind::None;
    std::uint32_t sensorWidth = 0;
    std::uint32_t sensorHeight = 0;
    MaxRoi maxRoiBin2;
    MaxRoi maxRoiBin3;  // also binning 8
    MaxRoi maxRoiBin4;
    std::uint32_t maxBitDepth = 0;
    bool eightByEightBinning = false;  // binning code 2 means 8x8 instead of 3x3

    // Exposure and trigger.
    std::uint64_t minExposureNs = 0;
    std::uint64_t maxExposureNs = 0;
    std::uint32_t exposureResolution = 0;
    std::uint32_t triggerDelayMin = 0;
    std::uint32_t triggerDelayMax = 0;
    std::uint32_t triggerDelayResolution = 0;

    // Gain and offset.
    std::uint32_t gainDefault = 0;
    std::uint32_t gainOffsetDefault = 0;
    std::uint32_t gainMin = 0;
    std::uint32_t gainMax = 0;
    std::uint32_t offsetMin = 0;
    std::uint32_t offsetMax = 0;
    bool gainModelFlag = false;
    bool hasGainDynamicRange = false;  // configuration 2.4 and later
    std::uint32_t gainDynamicRange = 0;
    std::uint32_t intensifierModel = 0;
    std::uint32_t intensifierGainMin = 0;
    std::uint32_t intensifierGainMax = 0;

    // Features and their defaults.
    std::uint32_t streamingVersion = 0;
    std::uint32_t rgbFilterDefaultDelays = 0;
    bool coolerPresent = false;
    bool doubleShotSupported = false;
    Capabilities capabilities;
    std::uint32_t regulatedCoolingLowRaw = 0;
    std::uint32_t regulatedCoolingHighRaw = 0;
    std::uint32_t emGainDefault = 0;
    std::uint32_t emGainMin = 0;
    std::uint32_t emGainMax = 0;
    std::uint32_t shutterCloseDelayDefaultRaw = 0;
    std::uint32_t chan1CalibrationGainDefault = 0;
    bool ditherModeDefault = false;
    bool highGainModeDefault = false;
    std::uint32_t vClockPeriodDefaultRaw = 0;
    std::uint32_t vClockPeriodMinRaw = 0;
    std::uint32_t vClockPeriodMaxRaw = 0;
    std::uint32_t vClockFrequencyResolution = 0;

    // Tweak registers (configuration 2.10 and later).
    bool tweakRegistersSupported = false;
    std::uint32_t subDefault = 0;  // thousandths of the register's unit
    std::uint32_t subCpDefault = 0;
    std::uint32_t resetVhDefault = 0;
    std::uint32_t v1VmDefault = 0;
    std::uint32_t v2VmDefault = 0;
    std::uint32_t v3VmDefault = 0;
    std::uint32_t v4VmDefault = 0;
    std::uint32_t miscCtrlDefault = 0;

    // Status block.
    bool coolingLocked = false;
};

// Decodes the whole picture. Block addresses come from the root directory.
CameraInfo DecodeCameraInfo(const RegisterPicture& picture);

// Fills the configuration part of `info` from a configuration-block copy;
// used again when the configuration block is read anew.
void DecodeConfiguration(const ConfigurationBlock& block, CameraInfo& info);

// The 28-byte serial-number text followed by its terminating zero. With
// little-endian output (`bigEndian` false) each quadlet gives its bytes from
// the most significant one down, else from the least significant one up.
std::array<char, kSerialNumberBytes + 1> SerialNumberText(const CameraInfo& info, bool bigEndian);

// Largest ROI at a binning factor (1, 2, 3, 4 or 8); nothing for other factors.
std::optional<MaxRoi> MaxRoiForBinning(const CameraInfo& info, std::uint32_t binning);

// The EM gain register's default: EM gain maximum minus the default EM gain
// when EM gain is available, else 0. A default above the maximum gives 0.
std::uint32_t EMGainDefaultWithFlip(const CameraInfo& info);

// dB span of the gain DAC: from the configuration block from 2.4 on
// (4096 x value / 1,000,000,000), else a fixed value by analog board type.
double NormalizedGaindBDR(const CameraInfo& info, std::int32_t analogBoardType);

// Degrees Celsius of a raw regulated-cooling value, truncated toward zero.
std::int32_t CoolingRawToCelsius(std::uint32_t raw);

}  // namespace CV::regmap
