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

// Board type 3 reads its gain and offset limits from configuration quadlets
// 178-180 (bits 0-7) and 186-188 (bits 2-15), and keeps gain and offset in
// control quadlets 26 and 28. Normalized gain is the ratio to the default
// gain. Board types 1 and 2 behave as the FireWire camera.
class BrevikRb final : public TableModel<model::kBrevikRb> {
public:
    using TableModel::TableModel;
    // 3 with a hardware profile, else by firmware as the table says.
    std::int32_t GetAnalogBoardType() const override;

    std::uint32_t GetGainDefault() const override;
    std::uint32_t GetGainMin() const override;
    std::uint32_t GetGainMax() const override;
    std::uint32_t GetGain() const override;
    CameraStatus SetGain(std::uint32_t code) override;
    std::uint32_t GetOffsetDefault() const override;
    std::uint32_t GetOffsetMin() const override;
    std::uint32_t GetOffsetMax() const override;
    std::uint32_t GetOffset() const override;
    CameraStatus SetOffset(std::uint32_t offset) override;

    std::uint32_t GetNormalizedGain() const override;
    double GetNormalizedGainMin() const override;
    double GetNormalizedGainMax() const override;
    std::int32_t GetNormalizedGaindB() const override;
    std::int32_t GetNormalizedGaindBMin() const override;
    std::int32_t GetNormalizedGaindBMax() const override;
    CameraStatus SetNormalizedGain(std::uint32_t value) override;
    CameraStatus SetNormalizedGaindB(std::int32_t normdB) override;

    std::uint32_t GetGainDACRange() const override { return 128; }
    std::uint32_t GetReadoutPort() const override { return 1; }
    CameraStatus SetReadoutPort(std::uint32_t) override { return kCamSuccess; }

    // Packet bytes by the Brevik Rb's own formula (BrevikRbPacketBytes) for
    // the current bit depth, readout frequency and horizontal binning.
    std::uint16_t CalculateRequiredPacketSize(bool fit) override;
    using CorvantaFWCamera::CalculateRequiredPacketSize;

private:
    bool DrivesRegistersDirectly() const;
    std::uint32_t ConfigurationBits(std::uint32_t quadlet, regmap::BitField bits) const;
    // Normalized gain (1,000,000 = 1.0) of a gain code: code / default.
    double RatioToDefault(std::uint32_t code) const;
    // The gain model's normalized dB of a normalized gain.
    std::int32_t NormalizedToDecibels(std::uint32_t value) const;
};

}  // namespace CV
