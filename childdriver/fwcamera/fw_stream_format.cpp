/*
 * Turns the camera's shadowed control registers into the StreamFormat of one frame. StreamFormatOf
 * reads each field from the same shadow span, with the camera info deciding how binning, depth,
 * exposure and image format are interpreted, so the span must not change during the call. It does
 * not set normalizedGain or rtv, which keep their defaults.
 */
#include "childdriver/fwcamera/fw_stream_format.h"

#include <algorithm>

#include "childdriver/fwcamera/control_fields.h"

namespace CV {

namespace {

namespace control = regmap::control;

// Trigger mode of a trigger kind (bits 0-3 of control quadlet 11) with the
// variant bit clear and set; kinds without a mode read as free run.
struct TriggerKindModes {
    std::uint32_t variantClear;
    std::uint32_t variantSet;
};
// Indexed by trigger kind: kind 2 gives mode 1 with the variant bit clear and 2 with it set, while
// kind 1 gives 5 either way.
constexpr TriggerKindModes kTriggerModes[] = {
    {0, 0}, {5, 5}, {1, 2}, {3, 4}, {1, 2}, {6, 7},
};

// Bit depth of the bit-depth code; code 1 is the camera's maximum.
std::uint32_t BitDepthOfCode(std::uint32_t code, std::uint32_t maxBitDepth) {
    // Code 2 gives 12 and code 3 gives 14; the mask keeps the index inside the four entries.
    constexpr std::uint32_t kDepths[] = {8, 0, 12, 14};
    return code == 1 ? maxBitDepth : kDepths[code & 3u];
}

std::uint64_t ExposureNs(const regmap::CameraInfo& info, std::span<const std::uint32_t> shadow,
                         regmap::ControlField high, regmap::ControlField low) {
    const std::uint64_t upper = regmap::ReadShadowField(shadow, high);
    // With major version 1 the high field alone is the exposure, so 5000 becomes 5,000,000 ns.
    // Otherwise the two fields form one 64-bit count of nanoseconds: high 1 and low 0 give
    // 4,294,967,296. The upper part is already 64 bits wide, so the shift loses nothing.
    if (info.control.version.major == 1) return upper * 1000u;  // microseconds
    return (upper << 32) | regmap::ReadShadowField(shadow, low);
}

}  // namespace

StreamFormat StreamFormatOf(const regmap::CameraInfo& info, std::span<const std::uint32_t> shadow) {
    StreamFormat f;
    const auto field = [&](regmap::ControlField c) { return regmap::ReadShadowField(shadow, c); };
    f.binning = regmap::BinningFromCode(field(control::kBinningCode), info.eightByEightBinning);
    f.width = field(control::kRoiWidth);
    f.height = field(control::kRoiHeight);
    // A binned frame cannot exceed the largest region for its binning, so larger register values
    // are cut down; without such a limit, or unbinned, they are used as read.
    if (f.binning > 1) {
        if (const auto roi = regmap::MaxRoiForBinning(info, f.binning)) {
            f.width = std::min(f.width, roi->width);
            f.height = std::min(f.height, roi->height);
        }
    }
    f.bitDepth = BitDepthOfCode(field(control::kBitDepthCode), info.maxBitDepth);
    f.exposureNs = ExposureNs(info, shadow, control::kExposureHigh, control::kExposureLow);
    f.redExposureNs = ExposureNs(info, shadow, control::kRedExposureHigh, control::kRedExposureLow);
    f.blueExposureNs =
        ExposureNs(info, shadow, control::kBlueExposureHigh, control::kBlueExposureLow);
    f.rgbFilterCycling = field(control::kRGBFilterCycle) != 0;
    f.rgbFilterStartColour = field(control::kRGBFilterStartColour);
    switch (info.sensorKind) {
        case regmap::SensorKind::Monochrome:
            f.imageFormat = f.rgbFilterCycling ? 3 : 1;
            break;
        case regmap::SensorKind::Bayer:
            // Bayer frames binned by 2 or more are reported as monochrome.
            f.imageFormat = f.binning < 2 ? 2 : 1;
            break;
        default:
            f.imageFormat = 0;
    }
    const std::uint32_t kind = field(control::kTriggerKind);
    // Guards the table index: kinds 0 to 5 have an entry, and a higher one skips the lookup.
    if (kind < std::size(kTriggerModes)) {
        const TriggerKindModes& m = kTriggerModes[kind];
        f.triggerMode = field(control::kTriggerVariant) != 0 ? m.variantSet : m.variantClear;
    }
    f.psn = field(control::kPSN);
    return f;
}

std::uint32_t ImageRecordFormat(std::uint32_t imageFormat, std::uint32_t bitDepth) {
    const bool eightBit = bitDepth == 8;
    if (imageFormat == 2) return eightBit ? 4 : 5;
    return eightBit ? 2 : 3;
}

}  // namespace CV
