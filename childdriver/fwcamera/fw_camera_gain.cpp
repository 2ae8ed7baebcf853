// The FireWire camera's gain and offset: the gain model set up from the
// configuration block, the conversions between gain codes, normalized gain
// and normalized dB, and the gain and offset setters.
#include <cmath>

#include "childdriver/fwcamera/corvanta_fw_camera.h"

namespace CV {

namespace ctl = regmap::control;

namespace {

constexpr double kUnit = 1'000'000.0;
// Board types from this one on have no code model: gain is a plain ratio to
// the default code.
constexpr std::int32_t kRatioBoardType = 3;
// Largest value of the 12-bit gain and offset fields.
constexpr std::uint32_t kMaxCode = 4095;

std::int32_t RatiodB(std::uint32_t code, std::uint32_t defaultCode) {
    return static_cast<std::int32_t>(
        std::lround(20.0 * std::log10(static_cast<double>(code) / defaultCode) * kUnit));
}

}  // namespace

// ---- Gain model -----------------------------------------------------------------------------

CameraStatus CorvantaFWCamera::SetupNormalizedGain() {
    NormGainModel& m = m_normGain;
    m = NormGainModel{};
    m.modelType = GetAnalogBoardType();
    if (CheckConfigRegVersion(2, 3)) m.flag = m_info.gainModelFlag ? 1 : 0;
    m.gainMaximumCode = GetGainMax();
    m.gainMinimumCode = GetGainMin();
    m.dacRange = GetGainDACRange();
    m.defaultCode = GetGainDefault();
    m.dBRange = GetNormalizedGaindBDR();
    m.one = 1;
    m.SetResolution(GetNormalizedGaindBRes());

    std::int32_t dBMin = 0;
    std::int32_t dBMax = 0;
    if (m.modelType >= kRatioBoardType) {
        // The default must be a code too: the ratios are taken to it.
        if (m.gainMinimumCode == 0 || m.gainMaximumCode == 0 || m.defaultCode == 0) {
            return kCamBadGainModel;
        }
        dBMin = RatiodB(m.gainMinimumCode, m.defaultCode);
        dBMax = RatiodB(m.gainMaximumCode, m.defaultCode);
    } else {
        std::int32_t unused = 0;
        if (!m.GainCodeToNormGaindB(m.gainMinimumCode, &dBMin) ||
            !m.GainCodeToNormGaindB(m.gainMaximumCode, &dBMax) ||
            !m.GainCodeToNormGaindB(m.defaultCode, &unused)) {
            return kCamBadGainModel;
        }
    }
    m.SetupNormGainLimits(dBMin, dBMax);
    return kCamSuccess;
}

double CorvantaFWCamera::GetNormalizedGaindBDR() const {
    return regmap::NormalizedGaindBDR(m_info, GetAnalogBoardType());
}

// ---- Conversions -------------------------------------------------------------------------------

std::uint32_t CorvantaFWCamera::ConvertGainToNormGain(std::uint32_t code) const {
    if (GetAnalogBoardType() >= kRatioBoardType) {
        const std::uint32_t def = GetGainDefault();
        return def != 0 ? code / def : 0;
    }
    return ConvertNormGaindBToNormGain(ConvertGainToNormGaindB(code));
}

std::int32_t CorvantaFWCamera::ConvertGainToNormGaindB(std::uint32_t code) const {
    if (GetAnalogBoardType() >= kRatioBoardType) {
        const std::uint32_t def = GetGainDefault();
        if (code == 0 || def == 0) return 0;
        std::uint32_t ratio = code / def;
        if (ratio == 0) return 0;
        return RatiodB(ratio, 1);
    }
    std::int32_t normdB = 0;
    return m_normGain.GainCodeToNormGaindB(code, &normdB) ? normdB : 0;
}

std::uint32_t CorvantaFWCamera::ConvertNormGainToGain(std::uint32_t value) const {
    if (GetAnalogBoardType() >= kRatioBoardType) return value * GetGainDefault();
    return ConvertNormGaindBToGain(ConvertNormGainToNormGaindB(value));
}

std::int32_t CorvantaFWCamera::ConvertNormGainToNormGaindB(std::uint32_t value) const {
    if (value == 0 && GetAnalogBoardType() >= kRatioBoardType) return 0;
    return m_normGain.NormGainToNormGaindB(value);
}

std::uint32_t CorvantaFWCamera::ConvertNormGaindBToGain(std::int32_t normdB) const {
    if (GetAnalogBoardType() >= kRatioBoardType) {
        const std::uint64_t product =
            std::uint64_t{GetGainDefault()} * m_normGain.NormGaindBToNormGain(normdB);
        return static_cast<std::uint32_t>(product / 1'000'000u);
    }
    std::int32_t code = 0;
    if (!m_normGain.NormGaindBToGainCode(normdB, &code) || code < 0) return 0;
    return static_cast<std::uint32_t>(code);
}

std::uint32_t CorvantaFWCamera::ConvertNormGaindBToNormGain(std::int32_t normdB) const {
    return m_normGain.NormGaindBToNormGain(normdB);
}

std::int32_t CorvantaFWCamera::RoundNormGaindB(std::int32_t normdB) const {
    return m_normGain.SnapNormGaindB(normdB);
}

// Both conversions wrap in 32 bits: the offset and its default come from the
// camera and the absolute offset from a caller's settings record, so their
// difference or sum may leave the signed range.
std::int32_t CorvantaFWCamera::ConvertOffsetToAbsoluteOffset(std::uint32_t offset) const {
    return static_cast<std::int32_t>(offset - GetOffsetDefault());
}

std::uint32_t CorvantaFWCamera::ConvertAbsoluteOffsetToOffset(std::int32_t value) const {
    return static_cast<std::uint32_t>(value) + GetOffsetDefault();
}

// ---- Getters ------------------------------------------------------------------------------------

std::int32_t CorvantaFWCamera::GetNormalizedGaindB() const {
    return ConvertGainToNormGaindB(ControlField(ctl::kGainCode));
}
std::uint32_t CorvantaFWCamera::GetNormalizedGain() const {
    return ConvertNormGaindBToNormGain(GetNormalizedGaindB());
}
std::uint32_t CorvantaFWCamera::GetGain() const {
    return ConvertNormGaindBToGain(GetNormalizedGaindB());
}
double CorvantaFWCamera::GetNormalizedGainMin() const {
    return m_normGain.normalizedMinimum / kUnit;
}
double CorvantaFWCamera::GetNormalizedGainMax() const {
    return m_normGain.normalizedMaximum / kUnit;
}

// ---- Setters ------------------------------------------------------------------------------------

CameraStatus CorvantaFWCamera::SetGain(std::uint32_t code) {
    std::int32_t normdB = 0;
    if (GetAnalogBoardType() >= kRatioBoardType) {
        normdB = ConvertGainToNormGaindB(code);
    } else if (!m_normGain.GainCodeToNormGaindB(code, &normdB)) {
        return kCamOutOfRange;
    }
    return SetNormalizedGaindB(normdB);
}

CameraStatus CorvantaFWCamera::SetNormalizedGain(std::uint32_t value) {
    // The model would clamp a value outside its limits; it is refused instead.
    if (value < m_normGain.normalizedMinimum || value > m_normGain.normalizedMaximum) {
        return kCamOutOfRange;
    }
    return SetNormalizedGaindB(ConvertNormGainToNormGaindB(value));
}

CameraStatus CorvantaFWCamera::SetNormalizedGaindB(std::int32_t normdB) {
    if (normdB == GetNormalizedGaindB()) return kCamSuccess;
    std::int64_t code = 0;
    if (GetAnalogBoardType() >= kRatioBoardType) {
        code = ConvertNormGaindBToGain(normdB);
    } else {
        std::int32_t modelCode = 0;
        if (!m_normGain.NormGaindBToGainCode(normdB, &modelCode)) return kCamOutOfRange;
        code = modelCode;
    }
    // A code outside the camera's range would wrap in the 12-bit field.
    if (code < GetGainMin() || code > GetGainMax() || code > kMaxCode) return kCamOutOfRange;
    return WriteControlField(ctl::kGainCode, static_cast<std::uint32_t>(code));
}

CameraStatus CorvantaFWCamera::SetOffset(std::uint32_t offset) {
    offset &= kMaxCode;
    if (offset == GetOffset()) return kCamSuccess;
    return WriteControlField(ctl::kOffset, offset);
}

CameraStatus CorvantaFWCamera::SetAbsoluteOffset(std::int32_t value) {
    return SetOffset(ConvertAbsoluteOffsetToOffset(value));
}

}  // namespace CV
