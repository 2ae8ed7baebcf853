// Codes the control registers store for the camera's settings, and the unit
// conversions between register values and the camera layer's units.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace CV::codes {

// Image formats the camera answers.
inline constexpr std::uint32_t kImageNone = 0;
inline constexpr std::uint32_t kImageMonochrome = 1;
inline constexpr std::uint32_t kImageBayer = 2;
inline constexpr std::uint32_t kImageColourWheel = 3;

// Readout frequencies, in MHz, of every FireWire camera.
inline constexpr float kBaseReadoutFrequencies[] = {2.5f, 5.0f, 10.0f, 20.0f};

// ---- Bit depth ------------------------------------------------------------------

// Bit depth of a bit-depth code: code 1 is the camera's largest depth.
constexpr std::uint32_t BitDepthFromCode(std::uint32_t code, std::uint32_t maxBitDepth) {
    constexpr std::uint32_t kDepths[] = {8, 0, 12, 14};
    return code == 1 ? maxBitDepth : kDepths[code & 3u];
}

// Code of a bit depth; nothing for a depth the camera cannot be set to.
constexpr std::optional<std::uint32_t> BitDepthCode(std::uint32_t bits) {
    switch (bits) {
        case 8:
            return 0;
        case 10:
        case 12:
        case 16:
            return 1;
        case 14:
            return 3;
        default:
            return std::nullopt;
    }
}

// ---- Binning --------------------------------------------------------------------

// Binning code of a binning factor; nothing for a factor without a code.
constexpr std::optional<std::uint32_t> BinningCode(std::uint32_t binning) {
    switch (binning) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
        case 8:
            return 2;
        case 4:
            return 3;
        default:
            return std::nullopt;
    }
}

// ---- Trigger ----------------------------------------------------------------------

struct TriggerCode {
    std::uint32_t kind;
    std::uint32_t variant;  // bit 8 of the trigger quadlet
};

inline constexpr std::uint32_t kTriggerModeCount = 8;
inline constexpr std::uint32_t kSoftwareTriggerMode = 5;
// The edge kind, and the kind the edge modes take while double shot is on.
inline constexpr std::uint32_t kEdgeKind = 2;
inline constexpr std::uint32_t kDoubleShotEdgeKind = 4;

// Trigger modes 0 to 7 in the trigger quadlet.
inline constexpr TriggerCode kTriggerCodes[kTriggerModeCount] = {
    {0, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {1, 0}, {5, 0}, {5, 1},
};

// Trigger mode of a kind and variant; kinds the camera never gets read as free run.
constexpr std::uint32_t TriggerModeFromKind(std::uint32_t kind, bool variant) {
    switch (kind) {
        case 1:
            return 5;
        case 2:
        case 4:
            return variant ? 2 : 1;
        case 3:
            return variant ? 4 : 3;
        case 5:
            return variant ? 7 : 6;
        default:
            return 0;
    }
}

// ---- Colour wheel -------------------------------------------------------------------

// Start-colour code: green and blue have codes, every other colour starts at red.
constexpr std::uint32_t StartColourCode(std::uint32_t colour) {
    return colour == 1 || colour == 3 ? colour : 0;
}

// ---- Regulated cooling ---------------------------------------------------------------

inline constexpr std::int32_t kCoolingSetLowest = -55;
inline constexpr std::int32_t kCoolingSetHighest = 49;

// Raw set-point of a temperature in -55 to 49 degrees.
inline std::uint32_t CoolingCelsiusToRaw(std::int32_t degrees) {
    constexpr double kRawPerDegree = 39.009525299072266;
    const double raw = (degrees - kCoolingSetLowest) * kRawPerDegree - 0.5;
    return static_cast<std::uint32_t>(std::trunc(raw < 0.0 ? 0.0 : raw));
}

// ---- Shutter-close delay ---------------------------------------------------------------

inline constexpr double kShutterDelayPerRaw = 6.4;
inline constexpr std::uint32_t kShutterCloseDelayMax = 26208;

inline std::uint32_t ShutterRawToDelay(std::uint32_t raw) {
    return static_cast<std::uint32_t>(std::trunc(raw * kShutterDelayPerRaw));
}
inline std::uint32_t ShutterDelayToRaw(std::uint32_t delay) {
    return static_cast<std::uint32_t>(std::trunc(delay / kShutterDelayPerRaw));
}

// ---- Vertical clock ---------------------------------------------------------------------

// Period of a raw vertical-clock value at a frequency resolution; 0 without
// a resolution.
inline std::uint32_t VClockRawToPeriod(std::uint32_t raw, std::uint32_t resolution) {
    const double perMicro = resolution / 1e6;
    if (perMicro <= 0.0) return 0;
    const double period = std::trunc(raw / perMicro * 1000.0);
    return period >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(period);
}

inline std::uint32_t VClockPeriodToRaw(std::uint32_t period, std::uint32_t resolution) {
    const double raw = std::trunc(period / 1000.0 * resolution / 1e6);
    return raw >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(raw);
}

}  // namespace CV::codes
