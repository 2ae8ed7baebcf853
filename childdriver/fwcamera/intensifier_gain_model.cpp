/*
 * Converts between intensifier codes, normalized dB and normalized gain, and derives the limits of
 * each scale from a code range. Setup must succeed before SnapAndClamp or NormToNormdB is useful:
 * until then both normalized limits are 0, so every gain clamps to 0 and has no dB value. Setup
 * itself relies on the conversions it prepares, run on a working copy.
 */
#include "childdriver/fwcamera/intensifier_gain_model.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "childdriver/fwcamera/gain_math.h"

namespace CV {

namespace gm = gainmath;

namespace {

constexpr std::int32_t kSetupFigures = 3;

// trunc(20 log10(v / 1e6) x 1e6) without a floor; nothing for 0 (minus infinity).
std::optional<std::int32_t> RawNormdB(std::uint64_t v) {
    if (v == 0) return std::nullopt;
    return gm::TruncTo<std::int32_t>(gm::dB(static_cast<double>(v) / gm::kUnit) * gm::kUnit);
}

}  // namespace

bool IntensifierGainModel::CodeToNormdB(std::int32_t code, std::int32_t* normdB) const {
    // With the default line, code 1000 gives 49.2746611 dB and so 49274661. On failure the output
    // is left untouched.
    const auto v = gm::TruncTo<std::int32_t>((code * slope + intercept) * gm::kUnit);
    if (!v) return false;
    *normdB = *v;
    return true;
}

std::int32_t IntensifierGainModel::NormdBToCode(std::int32_t normdB) const {
    const double d = static_cast<std::uint32_t>(normdB) / gm::kUnit;
    // Adding 0.5 before truncation rounds a positive code to the nearest: 40,000,000 gives about
    // 411.71, hence 412.
    return gm::TruncSaturated<std::int32_t>((d - intercept) / slope + 0.5);
}

std::uint64_t IntensifierGainModel::SignificantFigureStep(std::uint64_t value) const {
    return gm::SignificantFigureStep(value, significantFigures);
}

std::uint64_t IntensifierGainModel::SnapAndClamp(std::uint64_t value) const {
    // At three figures 1,234,567 has step 10,000 and snaps to 1,230,000. Clamping comes last, so
    // snapping cannot push the result past a limit.
    value = gm::SnapToStep(value, SignificantFigureStep(value));
    return gm::ClampToLimits(value, normalizedMinimum, normalizedMaximum);
}

bool IntensifierGainModel::NormToNormdB(std::uint64_t value, std::int32_t* normdB) const {
    const auto v = RawNormdB(SnapAndClamp(value));
    if (!v) return false;
    *normdB = *v;
    return true;
}

bool IntensifierGainModel::Setup(std::int32_t minCode, std::int32_t maxCode) {
    if (minCode >= maxCode) return false;
    // Work happens on a copy, assigned back only at the end, so a failed conversion changes
    // nothing; slope and intercept carry over. Taking the dB minimum from minCode presumes a
    // positive slope.
    IntensifierGainModel m = *this;
    m.minimumCode = minCode;
    m.maximumCode = maxCode;
    m.dBResolution = kSetupResolution;
    m.significantFigures = kSetupFigures;
    if (!m.CodeToNormdB(minCode, &m.dBMinimum) || !m.CodeToNormdB(maxCode, &m.dBMaximum)) {
        return false;
    }
    const auto res = static_cast<std::int64_t>(m.dBResolution);
    // Both limits round inward, to stay within the range: with resolution 2000, 33509263 goes up
    // to 33510000 and 98068567 down to 98068000.
    m.dBMinimumRoundedUp = static_cast<std::int32_t>(gm::RoundUpTo(m.dBMinimum, res));
    m.dBMaximumRoundedDown = static_cast<std::int32_t>(gm::RoundDownTo(m.dBMaximum, res));

    // Largest normalized value whose dB value does not exceed the dB maximum.
    std::uint64_t v = gm::TruncSaturated<std::uint64_t>(gm::LinearOfNormdB(m.dBMaximum));
    v = gm::TruncateToStep(v, m.SignificantFigureStep(v));
    // The single-precision starting value is only an estimate, so it is stepped down until its dB
    // value fits. The step is recomputed because it shrinks with v, and std::min stops the
    // unsigned subtraction from wrapping.
    while (v > 0 && m.dBMaximum < RawNormdB(v).value_or(std::numeric_limits<std::int32_t>::max())) {
        v -= std::min(v, m.SignificantFigureStep(v));
    }
    m.normalizedMaximum = v;

    // Smallest normalized value whose dB value reaches the dB minimum.
    v = gm::TruncSaturated<std::uint64_t>(gm::LinearOfNormdB(m.dBMinimum));
    v = gm::TruncateToStep(v, m.SignificantFigureStep(v));
    // A v of 0 counts as the lowest dB value, so the search can climb away from it; the check
    // before adding prevents wraparound.
    while (RawNormdB(v).value_or(std::numeric_limits<std::int32_t>::min()) < m.dBMinimum) {
        const std::uint64_t step = m.SignificantFigureStep(v);
        if (v > std::numeric_limits<std::uint64_t>::max() - step) break;
        v += step;
    }
    m.normalizedMinimum = v;
    *this = m;
    return true;
}

}  // namespace CV
