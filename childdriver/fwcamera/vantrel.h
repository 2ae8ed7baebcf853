// The Vantrel: a colour camera with a real-time viewing (RTV) mode in which
// it delivers interlaced frames, binned through its own binning bits.
#pragma once

#include <cstdint>
#include <optional>

#include "childdriver/fwcamera/model_camera.h"

namespace CV {

// Bits 0-1 and 8-23 of control quadlet 2 that hold the Vantrel's binning.
inline constexpr std::uint32_t kVantrelBinningMask = 0x00FFFF03u;
// The binning bits of a factor (1, 2, 3, 4 or 8); nothing for other factors.
std::optional<std::uint32_t> VantrelBinningBits(std::uint32_t factor);

class Vantrel final : public TableModel<model::kVantrel> {
public:
    using TableModel::TableModel;
};

}  // namespace CV
