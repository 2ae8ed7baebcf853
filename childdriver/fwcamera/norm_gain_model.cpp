#include "childdriver/fwcamera/norm_gain_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "childdriver/fwcamera/gain_math.h"

namespace CV {

namespace gm = gainmath;

namespace {

// Piecewise 12-bit model: on each run of codes up to lastCode,
// dB = (code - codeBase) x slope + dBBase; the inverse maps a dB value b back
// with the first segment whose inverseUpTo is at least b.
struct PiecewiseSegment {
    std::uint32_t lastCode;
    double codeBase;
    double slope;
    double dBBase;
    double inverseUpTo;  // largest absolute dB that the inverse maps into this segment
};

constexpr PiecewiseSegment kPiecewise[] = {
    {500, 0.0, 7.518e-6, 0.0, 0.003759},
    {3500, 500.0, 0.007517812, 0.003759, 22.557195},
    {4000, 3500.0, 0.016678944, 22.557195, 30.896667},
    {4095, 4000.0, 7.518e-6, 30.896667, 30.89738121},
};
constexpr std::uint32_t kPiecewiseMaxCode = 4095;
// Codes above 4095: the top of the curve, but the low reference for a
// default code out of range.
constexpr double kPiecewiseAbove = 30.89738121;
constexpr double kPiecewiseDefaultAbove = 0.003759;

constexpr double kFloorGain = 0.001;

// Significant figures of a resolution s: |trunc(log10(s / 1e6) - 1e-7)| + 1.
constexpr double kFiguresBias = 1e-7;

double PiecewisedB(std::uint32_t code, bool isDefault) {
    for (const PiecewiseSegment& s : kPiecewise) {
        if (code <= s.lastCode) return (code - s.codeBase) * s.slope + s.dBBase;
    }
    return isDefault ? kPiecewiseDefaultAbove : kPiecewiseAbove;
}

double PiecewiseCode(double b) {
    for (const PiecewiseSegment& s : kPiecewise) {
        if (b <= s.inverseUpTo) return (b - s.dBBase) / s.slope + s.codeBase + 0.5;
    }
    return kPiecewiseMaxCode;
}

}  // namespace

std::int32_t FlooredNormGaindB(std::uint32_t value) {
    const double x = std::max(value / gm::kUnit, kFloorGain);
    // |dB| of a 32-bit normalized gain stays below 73 dB: always fits.
    return gm::TruncSaturated<std::int32_t>(gm::dB(x) * gm::kUnit);
}

bool NormGainModel::SetResolution(std::int32_t resolution) {
    if (resolution <= 0) return false;
    dBResolution = resolution;
    const double t = std::trunc(std::log10(resolution / gm::kUnit) - kFiguresBias);
    significantFigures = static_cast<std::int32_t>(std::fabs(t)) + 1;
    return true;
}

bool NormGainModel::CodedB(std::uint32_t code, bool isDefault, double* dBValue) const {
    double v = 0.0;
    if (modelType == 1) {
        v = PiecewisedB(code, isDefault);
    } else if (modelType == 2) {
        if (isDefault && dacRange == 0) {
            v = 0.0;
        } else {
            v = dBRange * code / dacRange;
        }
    } else {
        return false;
    }
    if (!std::isfinite(v)) return false;
    *dBValue = v;
    return true;
}

bool NormGainModel::GainCodeToNormGaindB(std::uint32_t code, std::int32_t* normdB) const {
    double r = 0.0;
    double c = 0.0;
    if (!CodedB(defaultCode, true, &r) || !CodedB(code, false, &c)) return false;
    const auto v = gm::TruncTo<std::int32_t>((c - r) * gm::kUnit);
    if (!v) return false;
    *normdB = *v;
    return true;
}

bool NormGainModel::NormGaindBToGainCode(std::int32_t normdB, std::int32_t* code) const {
    double r = 0.0;
    if (!CodedB(defaultCode, true, &r)) return false;
    const double b = r + normdB / gm::kUnit;
    const double raw = modelType == 1 ? PiecewiseCode(b) : b * dacRange / dBRange + 0.5;
    const auto v = gm::TruncTo<std::int32_t>(raw);
    if (!v) return false;
    *code = *v;
    return true;
}

std::uint32_t NormGainModel::SignificantFigureStep(std::uint32_t value) const {
    return gm::SignificantFigureStep(value, significantFigures);
}

std::int32_t NormGainModel::NormGainToNormGaindB(std::uint32_t& value) const {
    value = gm::SnapToStep(value, SignificantFigureStep(value));
    value = gm::ClampToLimits(value, normalizedMinimum, normalizedMaximum);
    return FlooredNormGaindB(value);
}

std::uint32_t NormGainModel::NormGaindBToNormGain(std::int32_t normdB) const {
    std::uint32_t v = gm::TruncSaturated<std::uint32_t>(gm::LinearOfNormdB(normdB));
    v = gm::SnapToStep(v, SignificantFigureStep(v));
    return gm::ClampToLimits(v, normalizedMinimum, normalizedMaximum);
}

std::int32_t NormGainModel::SnapNormGaindB(std::int32_t normdB) const {
    std::int64_t d = normdB;
    if (dBResolution > 0) {
        const std::int64_t half = dBResolution / 2;
        d += d >= 0 ? half : -half;
        d = (d / dBResolution) * dBResolution;
    }
    return static_cast<std::int32_t>(gm::ClampToLimits<std::int64_t>(d, dBMinimum, dBMaximum));
}

bool NormGainModel::SetupNormGainLimits(std::int32_t m, std::int32_t M) {
    if (dBResolution <= 0) return false;
    dBMinimum = dBResolution * (m / dBResolution);
    dBMaximum = dBResolution * (M / dBResolution);

    // Largest normalized gain whose dB value does not exceed M.
    std::uint32_t v = gm::TruncSaturated<std::uint32_t>(gm::LinearOfNormdB(M));
    v = gm::SnapToStep(v, SignificantFigureStep(v));
    while (v > 0 && M < FlooredNormGaindB(v)) {
        v -= std::min(v, SignificantFigureStep(v));
    }
    normalizedMaximum = v;

    // Smallest normalized gain whose dB value reaches m.
    v = gm::TruncSaturated<std::uint32_t>(gm::LinearOfNormdB(m));
    v = gm::TruncateToStep(v, SignificantFigureStep(v));
    while (FlooredNormGaindB(v) < m) {
        const std::uint32_t step = SignificantFigureStep(v);
        if (v > std::numeric_limits<std::uint32_t>::max() - step) break;
        v += step;
    }
    normalizedMinimum = v;
    return true;
}

}  // namespace CV
