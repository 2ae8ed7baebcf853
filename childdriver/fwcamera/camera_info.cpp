/*
 * Turns raw register quadlets into a CameraInfo without touching the bus. DecodeCameraInfo decodes
 * the root directory first, because the block addresses found there go into the descriptions of
 * the other blocks. Configuration fields are read through a ConfigurationBlock, which answers
 * fallbacks for old or short blocks, so decoding reports no errors. The other public functions are
 * stateless conversions, most of them working on an already decoded CameraInfo.
 */
#include "childdriver/fwcamera/camera_info.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "childdriver/fwcamera/control_fields.h"
#include "childdriver/fwcamera/time_units.h"

namespace CV::regmap {

namespace {

// Multiplier of the gain dynamic-range quadlet: dB = 4096 x value / 1e9.
constexpr double kDynamicRangeScale = 4096.0;
constexpr double kDynamicRangeDivisor = 1000000000.0;
// dB span of older configuration blocks by analog board type.
constexpr double kDynamicRangeBoardType1 = 30.8929;
constexpr double kDynamicRangeOtherBoards = 34.1516;

// Raw regulated-cooling value to degrees: raw x step - 55.
constexpr double kCoolingStep = 0.025634765625;
constexpr double kCoolingOffset = 55.0;

// The length comes from the table passed in, so the caller must pair each version quadlet with the
// table of the same block.
BlockInfo MakeBlock(std::uint32_t address, std::uint32_t versionQuadlet, LengthTable table) {
    BlockInfo b;
    b.address = address;
    b.versionQuadlet = versionQuadlet;
    b.version = BlockVersion::FromQuadlet(versionQuadlet);
    b.length = CalculateRegisterLength(table, versionQuadlet);
    return b;
}

std::uint64_t Combine(std::uint32_t high, std::uint32_t low) {
    // The cast must come before the shift: shifting a 32-bit value by 32 is undefined. High 1 and
    // low 705032704 give 5000000000.
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

// An exposure limit: microseconds in one quadlet for major 1, else
// nanoseconds split into an upper and a lower quadlet.
std::uint64_t ExposureNs(const ConfigurationBlock& c, ConfigField high, ConfigField low) {
    // Major 1 keeps the whole limit in the `high` field, so `low` is not read. Combining it
    // instead would turn a stored 1 into 4294967296.
    if (c.Version().major == 1) {
        return MicrosecondsToNanoseconds(c.Read(high));
    }
    return Combine(c.Read(high), c.Read(low));
}

// Both fields have the same type, so swapped arguments would compile; width comes first, as in
// MaxRoi.
MaxRoi RoiOf(const ConfigurationBlock& c, ConfigField width, ConfigField height) {
    return MaxRoi{c.Read(width), c.Read(height)};
}

// Codes above 1 become None rather than being cast to an enum value that does not exist. A block
// too short for the field reads the fallback 0 and so counts as Monochrome.
SensorKind KindOf(std::uint32_t code) {
    switch (code) {
        case 0:
            return SensorKind::Monochrome;
        case 1:
            return SensorKind::Bayer;
        default:
            return SensorKind::None;
    }
}

}  // namespace

RootDirectory DecodeRootDirectory(std::uint32_t versionQuadlet,
                                  std::span<const std::uint32_t> quadlets) {
    RootDirectory root;
    root.block = MakeBlock(kRegistersAddress, versionQuadlet, kRootDirectoryLengths);
    // An unknown version has table length 0, so nothing is usable then: every address below
    // becomes 0 and `complete` stays false.
    const std::size_t usable = std::min<std::size_t>(quadlets.size(), root.block.length);
    auto entry = [&](RootEntry e) {
        const auto index = static_cast<std::size_t>(e);
        return index < usable ? quadlets[index] : 0u;
    };
    // Testing Stream alone covers the other entries only as long as Stream has the highest index
    // in RootEntry.
    root.complete = usable > static_cast<std::size_t>(RootEntry::Stream);
    root.configurationAddress = entry(RootEntry::Configuration);
    root.controlAddress = entry(RootEntry::Control);
    root.commandAddress = entry(RootEntry::Command);
    root.statusAddress = entry(RootEntry::Status);
    root.streamAddress = entry(RootEntry::Stream);
    return root;
}

// Leaves the configuration address, the other blocks and the status result alone, so a later call
// with a fresh copy keeps what DecodeCameraInfo stored there.
void DecodeConfiguration(const ConfigurationBlock& c, CameraInfo& info) {
    using F = ConfigField;
    info.configuration.versionQuadlet = c.VersionQuadlet();
    info.configuration.version = c.Version();
    info.configuration.length = c.TableLength();

    info.model = c.Read(F::Model);
    info.uniqueId = Combine(c.Read(F::UniqueIdHigh), c.Read(F::UniqueIdLow));
    info.hardwareProfile = c.Read(F::HardwareProfile);
    // Uses the profile assigned just above, so that line must stay first. From 2.9 on, a profile
    // outside 1 to 3 therefore gives hardware version 0 as well.
    info.hardwareVersion = c.AtLeast(2, 9) ? info.hardwareProfile : c.Read(F::HardwareVersion);
    info.firmwareVersion = c.Read(F::FirmwareVersion);
    info.firmwareBuildNumber = c.Read(F::FirmwareBuildNumber);
    for (std::uint32_t i = 0; i < kSerialNumberQuadlets; ++i) {
        // The text has no entry in the field table, so it is read by quadlet index without a
        // minimum version; quadlets past the usable length become 0.
        info.serialNumber[i] = c.Quadlet(kSerialNumberFirstQuadlet + i);
    }

    info.sensorModel = c.Read(F::SensorModel);
    info.sensorKind = KindOf(c.Read(F::SensorKind));
    info.sensorWidth = c.Read(F::SensorWidth);
    info.sensorHeight = c.Read(F::SensorHeight);
    info.maxRoiBin2 = RoiOf(c, F::MaxRoiWidthBin2, F::MaxRoiHeightBin2);
    info.maxRoiBin3 = RoiOf(c, F::MaxRoiWidthBin3, F::MaxRoiHeightBin3);
    info.maxRoiBin4 = RoiOf(c, F::MaxRoiWidthBin4, F::MaxRoiHeightBin4);
    // The four-bit field stores the depth minus one: 11 means 12 bits. A missing field reads 0 and
    // gives a depth of 1, not 0.
    info.maxBitDepth = c.Read(F::MaxBitDepthMinus1) + 1;
    info.eightByEightBinning = c.Flag(F::EightByEightBinning);

    info.minExposureNs = ExposureNs(c, F::MinExposureHigh, F::MinExposureLow);
    info.maxExposureNs = ExposureNs(c, F::MaxExposureHigh, F::MaxExposureLow);
    info.exposureResolution = c.Read(F::ExposureResolution);
    info.triggerDelayMin = c.Read(F::TriggerDelayMin);
    info.triggerDelayMax = c.Read(F::TriggerDelayMax);
    info.triggerDelayResolution = c.Read(F::TriggerDelayResolution);

    info.gainDefault = c.Read(F::GainDefault);
    info.gainOffsetDefault = c.Read(F::GainOffsetDefault);
    info.gainMin = c.Read(F::GainMin);
    info.gainMax = c.Read(F::GainMax);
    info.offsetMin = c.Read(F::OffsetMin);
    info.offsetMax = c.Read(F::OffsetMax);
    info.gainModelFlag = c.Flag(F::GainModelFlag);
    const ConfigFieldSpec& dr = SpecOf(F::GainDynamicRange);
    // The flag is needed because the fallback 0 looks the same as a stored 0. Taking the minimum
    // version from the field table keeps this test in step with Read.
    info.hasGainDynamicRange = c.AtLeast(dr.minMajor, dr.minMinor);
    info.gainDynamicRange = c.Read(F::GainDynamicRange);
    info.intensifierModel = c.Read(F::IntensifierModel);
    info.intensifierGainMin = c.Read(F::IntensifierGainMin);
    info.intensifierGainMax = c.Read(F::IntensifierGainMax);

    info.streamingVersion = c.Read(F::StreamingVersion);
    info.rgbFilterDefaultDelays = c.Read(F::RGBFilterDefaultDelays);
    info.coolerPresent = c.Flag(F::CoolerPresent);
    info.doubleShotSupported = c.Flag(F::DoubleShotSupported);
    Capabilities& cap = info.capabilities;
    cap.highSensitivityMode = c.Flag(F::HighSensitivityModeAvailable);
    cap.blackoutMode = c.Flag(F::BlackoutModeAvailable);
    cap.fanControl = c.Flag(F::FanControlAvailable);
    cap.regulatedCooling = c.Flag(F::RegulatedCoolingAvailable);
    cap.emGain = c.Flag(F::EMGainAvailable);
    cap.shutterCloseDelay = c.Flag(F::ShutterCloseDelayAvailable);
    cap.ditherControl = c.Flag(F::DitherControlAvailable);
    cap.highGainMode = c.Flag(F::HighGainModeAvailable);
    cap.vClockControl = c.Flag(F::VClockControlAvailable);
    cap.dualChannel = c.Flag(F::DualChannelSupported);
    // From here to the clock resolution the raw values have no minimum version, so a non-zero
    // value does not prove that the feature exists; the capability flags above decide that.
    info.regulatedCoolingLowRaw = c.Read(F::RegulatedCoolingLowRaw);
    info.regulatedCoolingHighRaw = c.Read(F::RegulatedCoolingHighRaw);
    info.emGainDefault = c.Read(F::EMGainDefault);
    info.emGainMin = c.Read(F::EMGainMin);
    info.emGainMax = c.Read(F::EMGainMax);
    info.shutterCloseDelayDefaultRaw = c.Read(F::ShutterCloseDelayDefaultRaw);
    info.chan1CalibrationGainDefault = c.Read(F::Chan1CalibrationGainDefault);
    info.ditherModeDefault = c.Flag(F::DitherModeDefault);
    info.highGainModeDefault = c.Flag(F::HighGainModeDefault);
    info.vClockPeriodDefaultRaw = c.Read(F::VClockPeriodDefaultRaw);
    info.vClockPeriodMinRaw = c.Read(F::VClockPeriodMinRaw);
    info.vClockPeriodMaxRaw = c.Read(F::VClockPeriodMaxRaw);
    info.vClockFrequencyResolution = c.Read(F::VClockFrequencyResolution);

    info.tweakRegistersSupported =
        c.AtLeast(kTweakRegistersVersion.major, kTweakRegistersVersion.minor);
    // Unlike the seven defaults after it, this one has no minimum version and can be non-zero
    // while tweakRegistersSupported is false.
    info.subDefault = c.Read(F::SubDefault);
    info.subCpDefault = c.Read(F::SubCpDefault);
    info.resetVhDefault = c.Read(F::ResetVhDefault);
    info.v1VmDefault = c.Read(F::V1VmDefault);
    info.v2VmDefault = c.Read(F::V2VmDefault);
    info.v3VmDefault = c.Read(F::V3VmDefault);
    info.v4VmDefault = c.Read(F::V4VmDefault);
    info.miscCtrlDefault = c.Read(F::MiscCtrlDefault);
}

// Works on an incomplete root directory too, leaving the block addresses 0, so callers need to
// check root.complete before using them.
CameraInfo DecodeCameraInfo(const RegisterPicture& p) {
    CameraInfo info;
    info.root = DecodeRootDirectory(p.rootVersion, p.root);
    DecodeConfiguration(ConfigurationBlock(p.configurationVersion, p.configuration), info);
    // Set here because a ConfigurationBlock does not know its own address.
    info.configuration.address = info.root.configurationAddress;
    info.control = MakeBlock(info.root.controlAddress, p.controlVersion, kControlLengths);
    info.command = MakeBlock(info.root.commandAddress, p.commandVersion, kCommandLengths);
    info.status = MakeBlock(info.root.statusAddress, p.statusVersion, kStatusLengths);
    info.stream = MakeBlock(info.root.streamAddress, p.streamVersion, kStreamLengths);
    info.coolingLocked = IsCoolingLocked(p.statusVersion, p.status);
    return info;
}

std::array<char, kSerialNumberBytes + 1> SerialNumberText(const CameraInfo& info, bool bigEndian) {
    std::array<char, kSerialNumberBytes + 1> text{};
    std::size_t out = 0;
    for (std::uint32_t q : info.serialNumber) {
        for (unsigned i = 0; i < 4; ++i) {
            // For quadlet 0x41424344 the shifts run 24, 16, 8, 0 and give "ABCD"; with bigEndian
            // set they run 0 to 24 and give "DCBA".
            const unsigned shift = bigEndian ? 8u * i : 8u * (3u - i);
            text[out++] = static_cast<char>((q >> shift) & 0xFFu);
        }
    }
    text[kSerialNumberBytes] = '\0';
    return text;
}

// A supported factor always returns a value, but its size is 0 x 0 when the block lacks the
// quadlet, so a present result may still be empty.
std::optional<MaxRoi> MaxRoiForBinning(const CameraInfo& info, std::uint32_t binning) {
    switch (binning) {
        case 1:
            return MaxRoi{info.sensorWidth, info.sensorHeight};
        case 2:
            return info.maxRoiBin2;
        case 3:
        // Factors 3 and 8 share one size field, as they share one binning code;
        // eightByEightBinning tells which one the camera means.
        case 8:
            return info.maxRoiBin3;
        case 4:
            return info.maxRoiBin4;
        default:
            return std::nullopt;
    }
}

std::uint32_t EMGainDefaultWithFlip(const CameraInfo& info) {
    // Without the second test the unsigned subtraction would wrap to a huge value. With maximum
    // 1023, a default of 1000 gives 23 and a default of 1100 gives 0.
    if (!info.capabilities.emGain || info.emGainDefault > info.emGainMax) return 0;
    return info.emGainMax - info.emGainDefault;
}

double NormalizedGaindBDR(const CameraInfo& info, std::int32_t analogBoardType) {
    // The board type matters only for blocks before 2.4. A stored 8000000 gives 4096 x 8000000 /
    // 1000000000 = 32.768 dB.
    if (info.hasGainDynamicRange) {
        return kDynamicRangeScale * static_cast<double>(info.gainDynamicRange) /
               kDynamicRangeDivisor;
    }
    return analogBoardType == 1 ? kDynamicRangeBoardType1 : kDynamicRangeOtherBoards;
}

std::int32_t CoolingRawToCelsius(std::uint32_t raw) {
    // Even a full 32-bit value stays well inside the int32 range.
    const double degrees = static_cast<double>(raw) * kCoolingStep - kCoolingOffset;
    // Truncation rounds negative results up: raw 1000 is about -29.37 and gives -29, while raw
    // 3000 is about 21.90 and gives 21.
    return static_cast<std::int32_t>(std::trunc(degrees));
}

}  // namespace CV::regmap
