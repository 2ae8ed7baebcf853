/*
 * Couples binning, RTV mode and region of interest, which depend on each other on this camera.
 * Binning and the RTV switch share control quadlet 2, so a binning change rewrites only its own
 * bits. After either setting changes, the region is moved step by step to the size the new mode
 * allows, and the size helpers ask for the current RTV mode first. The RTV support bit and limits
 * come from the configuration block, which may be too short to hold them.
 */
#include "childdriver/fwcamera/vantrel.h"

#include <array>
#include <utility>

namespace CV {

namespace {

// Each entry lies inside kVantrelBinningMask and leaves bit 2 clear, so merging one into quadlet 2
// cannot switch the RTV mode. A new entry must keep to that.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 5> kBinningBits{{
    {1, 0x00000},
    {2, 0x10101},
    {3, 0x20202},
    {4, 0x30303},
    {8, 0x70702},
}};

constexpr regmap::ControlField kBinningQuadlet{2, regmap::kWholeQuadlet};
constexpr regmap::ControlField kRtvMode{2, regmap::Bit(2)};
constexpr regmap::BitField kRtvSupported = regmap::Bit(1);
constexpr std::uint32_t kRtvSupportQuadlet = 29;
constexpr std::uint32_t kRtvLimitsQuadlet = 5;
// Gain maximum of cameras with a configuration block of 2.3 or older.
constexpr std::uint32_t kOldGainMax = 3171;
constexpr std::uint32_t kImageBayerMosaic = 2;

// The read-out divisor of a sensor width in RTV mode; 0 (no width rule) for
// sensor widths other than the two the camera is made with.
std::uint32_t RtvWidthDivisor(std::uint32_t sensorWidth) {
    if (sensorWidth == 2048) return 3;
    if (sensorWidth == 2560) return 4;
    return 0;
}

}  // namespace

std::optional<std::uint32_t> VantrelBinningBits(std::uint32_t factor) {
    for (const auto& [f, bits] : kBinningBits) {
        if (f == factor) return bits;
    }
    return std::nullopt;
}

bool Vantrel::GetRTVMode() const { return ControlField(kRtvMode) != 0; }

bool Vantrel::IsRTVModeSupported() const {
    return kRtvSupportQuadlet < m_configuration.size() &&
           kRtvSupported.Extract(m_configuration[kRtvSupportQuadlet]) != 0;
}

std::uint32_t Vantrel::GetROIMaxWidthForRTVMode() const {
    // A configuration block too short to hold the limits gives 0 here and in the height getter.
    return kRtvLimitsQuadlet < m_configuration.size()
               ? regmap::kHigh16.Extract(m_configuration[kRtvLimitsQuadlet])
               : 0;
}

std::uint32_t Vantrel::GetROIMaxHeightForRTVMode() const {
    return kRtvLimitsQuadlet < m_configuration.size()
               ? regmap::kLow16.Extract(m_configuration[kRtvLimitsQuadlet])
               : 0;
}

std::uint32_t Vantrel::GetMaxCCDWidthForBinningMode(std::uint32_t binning) const {
    if (GetRTVMode()) return GetROIMaxWidthForRTVMode();
    if (binning == 0) return 0;
    // For example, a 2048-pixel sensor at binning 3 has a step of 6 and gives 6 * 341 = 2046.
    const std::uint32_t step = 2 * binning;
    return step * (GetCCDWidth() / step);
}

std::uint32_t Vantrel::GetMaxCCDHeightForBinningMode(std::uint32_t binning) const {
    if (GetRTVMode()) return GetROIMaxHeightForRTVMode();
    if (binning == 0) return 0;
    // A height of 1000 at binning 3 gives 333 binned lines, rounded down to 332.
    return (GetCCDHeight() / binning) & ~1u;
}

// Steps already taken stay in force when a later one fails. The width and height arguments matter
// only if the list names their steps.
CameraStatus Vantrel::MoveRoi(std::initializer_list<RoiStep> steps, std::uint32_t width,
                              std::uint32_t height) {
    for (const RoiStep step : steps) {
        CameraStatus s = kCamSuccess;
        switch (step) {
            case RoiStep::X: s = SetROIX(0); break;
            case RoiStep::Y: s = SetROIY(0); break;
            case RoiStep::Width: s = SetROIWidth(width); break;
            case RoiStep::Height: s = SetROIHeight(height); break;
        }
        if (s != kCamSuccess) return s;
    }
    return kCamSuccess;
}

CameraStatus Vantrel::SetSymmetricalBinning(std::uint32_t binning) {
    // Read before the write, because the old factor later decides whether the full sensor region
    // has to be restored.
    const std::uint32_t previous = GetSymmetricalBinningMode();
    if (binning == previous) return kCamSuccess;
    const auto bits = VantrelBinningBits(binning);
    if (!bits) return kCamOutOfRange;
    // The factor is checked first, so an unsupported one is refused without stopping the stream.
    if (const CameraStatus s = StopStreamingForChange()) return s;
    // Keeps the bits outside the mask, the RTV bit among them.
    const std::uint32_t quadlet = (ControlField(kBinningQuadlet) & ~kVantrelBinningMask) | *bits;
    if (const CameraStatus s = WriteControlField(kBinningQuadlet, quadlet)) return s;

    // The ROI follows the binning; these results are not examined.
    if (binning >= 2) {
        MoveRoi({RoiStep::Width, RoiStep::X, RoiStep::Height, RoiStep::Y},
                GetMaxCCDWidthForBinningMode(binning),
                GetMaxCCDHeightForBinningMode(binning));
    } else if (previous >= 2) {
        MoveRoi({RoiStep::Width, RoiStep::Height, RoiStep::X, RoiStep::Y}, GetCCDWidth(),
                GetCCDHeight());
    }
    return kCamSuccess;
}

CameraStatus Vantrel::SetVerticalBinning(std::uint32_t binning) {
    // In RTV mode the requested factor is dropped without an error, even one that would otherwise
    // be out of range.
    return SetSymmetricalBinning(GetRTVMode() ? 1 : binning);
}

CameraStatus Vantrel::SetRTVMode(bool on) {
    if (on == GetRTVMode()) return kCamSuccess;
    if (const CameraStatus s = WriteControlField(kRtvMode, on ? 1 : 0)) return s;
    if (!on) {
        return MoveRoi({RoiStep::Width, RoiStep::X, RoiStep::Height, RoiStep::Y}, GetCCDWidth(),
                       GetCCDHeight());
    }
    // The RTV bit is already written here, so the size helpers called below return the RTV limits
    // instead of sizes derived from the sensor.
    if (const CameraStatus s = SetVerticalBinning(1)) return s;
    return MoveRoi({RoiStep::Height, RoiStep::X, RoiStep::Width, RoiStep::Y},
                   GetMaxCCDWidthForBinningMode(1), GetMaxCCDHeightForBinningMode(1));
}

CameraStatus Vantrel::SetROI(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                             std::uint32_t height) {
    x &= ~1u;
    y &= ~1u;
    width &= ~1u;
    height &= ~1u;
    const std::uint32_t divisor =
        GetRTVMode() ? RtvWidthDivisor(GetCCDWidth()) : GetVerticalBinningMode();
    // With divisor 4, a width of 1004 holds 251 units and becomes 1000, while 1002 holds 250 and
    // stays. An odd count means at least one unit, so the subtraction cannot wrap.
    if (divisor != 0 && (width / divisor) % 2 == 1) width -= divisor;
    return TableModel::SetROI(x, y, width, height);
}

std::uint32_t Vantrel::GetImageFormat() const {
    return GetSymmetricalBinningMode() >= 2 ? kImageBayerMosaic : TableModel::GetImageFormat();
}

std::uint32_t Vantrel::GetGainMax() const {
    const regmap::BlockVersion& v = m_info.configuration.version;
    return v.major <= 2 && v.minor <= 3 ? kOldGainMax : TableModel::GetGainMax();
}

void Vantrel::GetVerticalBinningModes(std::vector<std::uint32_t>& modes) const {
    // Appends to the list without clearing it. Factor 8 has binning bits but is not offered here.
    for (std::uint32_t factor = 1; factor <= 4; ++factor) modes.push_back(factor);
}

}  // namespace CV
