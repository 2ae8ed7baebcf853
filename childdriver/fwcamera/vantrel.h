// The Vantrel: a colour camera with a real-time viewing (RTV) mode in which
// it delivers interlaced frames, binned through its own binning bits.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "childdriver/fwcamera/model_camera.h"

namespace CV {

// Bits 0-1 and 8-23 of control quadlet 2 that hold the Vantrel's binning.
inline constexpr std::uint32_t kVantrelBinningMask = 0x00FFFF03u;
// The binning bits of a factor (1, 2, 3, 4 or 8); nothing for other factors.
std::optional<std::uint32_t> VantrelBinningBits(std::uint32_t factor);

// The Vantrel bins vertically through its own binning bits of control
// quadlet 2 (bit 2 of which is the RTV mode), keeps its RTV region limits in
// configuration quadlet 5 and its RTV support in bit 1 of quadlet 29.
class Vantrel final : public TableModel<model::kVantrel> {
public:
    using TableModel::TableModel;

    bool GetRTVMode() const override;
    bool IsRTVModeSupported() const override;
    // Interlaced frames come whenever the RTV mode is off.
    bool IsInterlaced() const override { return !GetRTVMode(); }
    std::uint32_t GetROIMaxWidthForRTVMode() const override;
    std::uint32_t GetROIMaxHeightForRTVMode() const override;
    // In RTV mode the RTV limits; else the width in whole 2b-pixel steps and
    // the height rounded down to an even number of binned lines.
    std::uint32_t GetMaxCCDWidthForBinningMode(std::uint32_t binning) const override;
    std::uint32_t GetMaxCCDHeightForBinningMode(std::uint32_t binning) const override;

    // Writes the binning bits of a factor (1, 2, 3, 4 or 8; else 3) and moves
    // the ROI to the binned sensor.
    CameraStatus SetSymmetricalBinning(std::uint32_t binning) override;
    // Binning 1 in RTV mode, else the factor asked for.
    CameraStatus SetVerticalBinning(std::uint32_t binning) override;
    CameraStatus SetRTVMode(bool on) override;
    // Even origin and size; a width whose count of units of the read-out
    // divisor is odd loses one unit.
    CameraStatus SetROI(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                        std::uint32_t height) override;

    std::uint32_t GetImageFormat() const override;
    std::uint32_t GetGainMax() const override;
    std::uint64_t GetDefaultExposure() const override { return 100'000'000; }
    std::uint32_t GetHorizontalBinningMode() const override { return 1; }
    void GetVerticalBinningModes(std::vector<std::uint32_t>& modes) const override;
    void GetSyncBModes(std::vector<std::uint32_t>& modes) const override { modes.clear(); }
    bool IsSymmetricalBinningSupported() const override { return false; }
    bool IsVerticalBinningSupported() const override { return true; }
    bool IsSyncBSupported() const override { return false; }

private:
    // One step of moving the ROI: origin to 0, or size to the given one.
    enum class RoiStep : std::uint8_t { X, Y, Width, Height };
    // Takes the steps in order; the first failure is returned.
    CameraStatus MoveRoi(std::initializer_list<RoiStep> steps, std::uint32_t width,
                         std::uint32_t height);
};

}  // namespace CV
