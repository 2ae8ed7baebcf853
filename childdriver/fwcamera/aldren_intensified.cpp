/*
 * Reads and sets the image intensifier's gain, which the camera holds as a DAC code in a control
 * field. Limits, decibel readings and the setter go through m_intensifier, which stays empty until
 * SetupNormalizedIntensifiedGain succeeds; before that the getters that use it give 0 and the
 * setter refuses. GetNormalizedIntensifierGain64 and GetIntensifierGain instead convert the code
 * with the camera's own m_normGain, so they do not depend on that set-up.
 */
#include "childdriver/fwcamera/aldren_intensified.h"

#include <algorithm>
#include <limits>

namespace CV {

namespace {

constexpr regmap::ControlField kIntensifierCode{18, {4, 15}};

}  // namespace

CameraStatus AldrenIntensified::SetupNormalizedIntensifiedGain() {
    auto model = std::make_unique<IntensifierGainModel>();
    const std::uint32_t low = GetIntensifierGainMin();
    const std::uint32_t high = GetIntensifierGainMax();
    // Equal limits are refused as well as reversed ones. The new model is local until the final
    // move, so a failed set-up leaves an earlier m_intensifier in place.
    if (low >= high) return kCamBadGainModel;
    if (!model->Setup(static_cast<std::int32_t>(low), static_cast<std::int32_t>(high))) {
        return kCamBadGainModel;
    }
    m_intensifier = std::move(model);
    return kCamSuccess;
}

std::uint32_t AldrenIntensified::IntensifierCode() const { return ControlField(kIntensifierCode); }

namespace {

// Clamps where a plain cast would wrap: 5,000,000,000 gives 4,294,967,295, not 705,032,704.
std::uint32_t Saturated32(std::uint64_t value) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

std::uint64_t AldrenIntensified::GetNormalizedIntensifierGain64() const {
    std::int32_t normdB = 0;
    if (!m_normGain.GainCodeToNormGaindB(IntensifierCode(), &normdB)) return 0;
    // A negative dB keeps its sign bits: -5 becomes 0xFFFFFFFFFFFFFFFB, and the cast of the low
    // half in GetIntensifierGain turns it back into -5.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(normdB));
}

std::uint32_t AldrenIntensified::GetIntensifierGain() const {
    std::int32_t code = 0;
    const auto normdB = static_cast<std::int32_t>(GetNormalizedIntensifierGain64());
    if (!m_normGain.NormGaindBToGainCode(normdB, &code)) return 0;
    return static_cast<std::uint32_t>(code);
}

std::uint64_t AldrenIntensified::GetNormalizedIntensifierGainMin64() const {
    return m_intensifier ? m_intensifier->normalizedMinimum : 0;
}
std::uint64_t AldrenIntensified::GetNormalizedIntensifierGainMax64() const {
    return m_intensifier ? m_intensifier->normalizedMaximum : 0;
}
std::uint32_t AldrenIntensified::GetNormalizedIntensifierGainMin() const {
    return Saturated32(GetNormalizedIntensifierGainMin64());
}
std::uint32_t AldrenIntensified::GetNormalizedIntensifierGainMax() const {
    return Saturated32(GetNormalizedIntensifierGainMax64());
}

std::int32_t AldrenIntensified::GetNormalizedIntensifierGaindB() const {
    std::int32_t normdB = 0;
    if (!m_intensifier ||
        !m_intensifier->CodeToNormdB(static_cast<std::int32_t>(IntensifierCode()), &normdB)) {
        return 0;
    }
    return normdB;
}
std::int32_t AldrenIntensified::GetNormalizedIntensifierGaindBMin() const {
    return m_intensifier ? m_intensifier->dBMinimum : 0;
}
std::int32_t AldrenIntensified::GetNormalizedIntensifierGaindBMax() const {
    return m_intensifier ? m_intensifier->dBMaximum : 0;
}
std::int32_t AldrenIntensified::GetNormalizedIntensifierGaindBResolution() const {
    return m_intensifier ? static_cast<std::int32_t>(m_intensifier->dBResolution) : 0;
}
std::int32_t AldrenIntensified::GetNormalizedIntensifierGainSignificantFigures() const {
    return m_intensifier ? m_intensifier->significantFigures : 0;
}

CameraStatus AldrenIntensified::SetNormalizedIntensifierGain(std::uint64_t value) {
    if (!m_intensifier) return kCamBadGainModel;
    std::int32_t normdB = 0;
    if (!m_intensifier->NormToNormdB(value, &normdB)) return kCamOutOfRange;
    // The request reaches the code by way of dB, so the code is the model's answer for the
    // converted dB value, not for the raw request.
    const std::int32_t code = m_intensifier->NormdBToCode(normdB);
    // The field holds 12 bits: a code outside them is refused, never wrapped.
    if (code < 0 || static_cast<std::uint32_t>(code) > kIntensifierCode.bits.Mask() >> 4) {
        return kCamOutOfRange;
    }
    return WriteControlField(kIntensifierCode, static_cast<std::uint32_t>(code));
}

}  // namespace CV
