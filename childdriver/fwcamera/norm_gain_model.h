// The camera's gain model: conversions between the gain DAC code, normalized
// gain (unsigned, 1,000,000 = 1.0, relative to the default code) and
// normalized gain in dB (signed, 1,000,000 = 1 dB), rounding of user values
// to significant figures and to the dB resolution, and the limits derived
// from the camera's code range.
//
// Model type 1 is the piecewise 12-bit model, type 2 the linear dB model;
// other types have no code conversions (the camera computes ratios itself).
#pragma once

#include <cstdint>

namespace CV {

struct NormGainModel {
    std::int32_t modelType = 0;  // analog board type
    double dBRange = 0.0;        // dB span of the DAC, for model type 2
    std::int32_t significantFigures = 0;
    std::int32_t dBResolution = 0;  // in 1/1,000,000 dB
    std::uint32_t normalizedMaximum = 0;
    std::uint32_t normalizedMinimum = 0;
    std::int32_t dBMaximum = 0;  // multiples of the resolution
    std::int32_t dBMinimum = 0;
    std::uint8_t flag = 0;  // copied from the configuration block; not used here
    std::uint32_t gainMaximumCode = 0;
    std::uint32_t gainMinimumCode = 0;
    std::uint32_t dacRange = 0;
    std::uint32_t defaultCode = 0;  // code of normalized gain 1.0 (0 dB)
    std::uint32_t one = 1;

    // True for the model types that convert codes (1 and 2).
    bool HasCodeModel() const { return modelType == 1 || modelType == 2; }

    // Records the dB resolution and derives the significant figures from it.
    // false, with nothing changed, for a resolution that is not positive.
    bool SetResolution(std::int32_t resolution);

    // Code -> normalized dB relative to the default code. false for model
    // types without a code model, and when the result is not a number that
    // fits (a zero DAC range of model type 2, for example).
    bool GainCodeToNormGaindB(std::uint32_t code, std::int32_t* normdB) const;
    // Normalized dB -> code, rounded to the nearest code. There is no lower
    // clamp (the result may be negative); the caller checks the code range.
    // false for model types without a code model and for results that are not
    // numbers that fit.
    bool NormGaindBToGainCode(std::int32_t normdB, std::int32_t* code) const;

    // Step of `value` at the model's significant figures.
    std::uint32_t SignificantFigureStep(std::uint32_t value) const;
    // Normalized gain -> normalized dB. `value` is snapped to its step and
    // clamped to the normalized limits in place first. Always succeeds.
    std::int32_t NormGainToNormGaindB(std::uint32_t& value) const;
    // Normalized dB -> normalized gain, snapped and clamped. Always succeeds.
    std::uint32_t NormGaindBToNormGain(std::int32_t normdB) const;
    // Rounds a normalized dB value to the resolution (halves away from zero)
    // and clamps it to the dB limits.
    std::int32_t SnapNormGaindB(std::int32_t normdB) const;

    // Stores the dB limits (truncated to the resolution) and derives the
    // normalized limits from the dB minimum m and maximum M of the code range.
    // false, with nothing changed, when the resolution is not set.
    bool SetupNormGainLimits(std::int32_t m, std::int32_t M);

    // Absolute dB value of a code for the piecewise or linear model; the
    // reference used for the default code when `isDefault`. false without a
    // code model or for a non-finite value.
    bool CodedB(std::uint32_t code, bool isDefault, double* dBValue) const;
};

// The camera object holds the model as a 64-byte record.
static_assert(sizeof(NormGainModel) == 64);

// Normalized dB of a normalized gain with the 0.001 floor of the gain model:
// trunc(20 log10(max(v / 1e6, 0.001)) x 1e6).
std::int32_t FlooredNormGaindB(std::uint32_t value);

}  // namespace CV
