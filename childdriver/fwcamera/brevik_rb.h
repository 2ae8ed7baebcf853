// The Brevik Rb. With a hardware profile (board type 3) it drives its gain and
// offset registers directly instead of through a gain model, and it sizes its
// packets by a formula of its own.
#pragma once

#include <cstdint>

#include "childdriver/fwcamera/model_camera.h"

namespace CV {

// What the Brevik Rb's packet size depends on.
struct BrevikRbPacketInputs {
    std::uint16_t speed = 0;           // connection speed, 400 or 800
    std::uint16_t fastestPacket = 0;   // largest packet of the connection, bytes
    std::uint32_t bitDepth = 0;
    float readoutMHz = 0.0f;
    std::uint32_t horizontalBinning = 1;
};

// Packet bytes per isochronous cycle, a multiple of 4; no more than the
// largest packet when `fit` is set.
std::uint16_t BrevikRbPacketBytes(const BrevikRbPacketInputs& in, bool fit);

class BrevikRb final : public TableModel<model::kBrevikRb> {
public:
    using TableModel::TableModel;
    // 3 with a hardware profile, else by firmware as the table says.
    std::int32_t GetAnalogBoardType() const override;
    std::uint32_t GetGainDACRange() const { return 128; }
};

}  // namespace CV
