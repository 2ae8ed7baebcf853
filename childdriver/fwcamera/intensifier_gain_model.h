// Gain model of the intensifier of the intensified camera: a straight line
// from the intensifier's DAC code to dB, normalized values of 64 bits
// (1,000,000 = 1.0) rounded to significant figures, and the limits derived
// from the camera's code range.
#pragma once

#include <cstdint>

namespace CV {

struct IntensifierGainModel {
    std::int32_t significantFigures = 3;
    std::uint32_t dBResolution = 20000;
    std::uint64_t normalizedMinimum = 0;
    std::uint64_t normalizedMaximum = 0;
    std::int32_t dBMinimum = 0;
    std::int32_t dBMaximum = 0;
    std::int32_t dBMinimumRoundedUp = 0;
    std::int32_t dBMaximumRoundedDown = 0;
    std::int32_t maximumCode = 4095;
    std::int32_t minimumCode = 0;
    std::uint8_t reserved[8] = {};
    double slope = 0.015765398;     // dB per code
    double intercept = 33.5092631;  // dB at code 0

    // Resolution the set-up chooses.
    static constexpr std::uint32_t kSetupResolution = 2000;

    // Normalized dB of a code: trunc((code x slope + intercept) x 1e6).
    // false when the result does not fit.
    bool CodeToNormdB(std::int32_t code, std::int32_t* normdB) const;
    // Code of a normalized dB value, the value taken as unsigned:
    // trunc((d / 1e6 - intercept) / slope + 0.5).
    std::int32_t NormdBToCode(std::int32_t normdB) const;
    // Step of a normalized value at the model's significant figures.
    std::uint64_t SignificantFigureStep(std::uint64_t value) const;
    // Snaps a normalized value to the nearest multiple of its step and clamps
    // it to the normalized limits.
    std::uint64_t SnapAndClamp(std::uint64_t value) const;
    // Normalized value -> normalized dB after snapping and clamping (no floor
    // on the gain). false when the clamped value is 0 or the result does not fit.
    bool NormToNormdB(std::uint64_t value, std::int32_t* normdB) const;

    // Sets the model up for the code range [minCode, maxCode]: resolution 2000,
    // dB limits from the codes, rounded limits, normalized limits. false, with
    // nothing changed, when the range is empty or reversed or a limit does not fit.
    bool Setup(std::int32_t minCode, std::int32_t maxCode);
};

}  // namespace CV
