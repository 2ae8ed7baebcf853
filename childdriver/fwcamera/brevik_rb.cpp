#include "childdriver/fwcamera/brevik_rb.h"

namespace CV {

namespace {

constexpr std::int32_t kDirectRegisterBoard = 3;
constexpr std::uint32_t kOverhead = 40;

std::uint32_t PacketFactor(std::uint32_t fastest) {
    if (fastest >= 8193 && fastest <= 9056) return 78;
    if (fastest >= 5013 && fastest <= 8192) return 70;
    return 40;
}

}  // namespace

std::uint16_t BrevikRbPacketBytes(const BrevikRbPacketInputs& in, bool fit) {
    const std::uint32_t k = PacketFactor(in.fastestPacket);
    const std::uint32_t bytesPerPixel = in.bitDepth / 8 + (in.bitDepth % 8 != 0 ? 1 : 0);
    const float mhz = in.readoutMHz == 2.5f ? 3.0f : in.readoutMHz;
    // A binning factor of 0 would divide by zero; it counts as unbinned.
    const std::uint32_t h = in.horizontalBinning != 0 ? in.horizontalBinning : 1;
    // A largest packet below the overhead (a connection's answer) leaves no payload.
    const std::uint32_t fastest = in.fastestPacket;
    const std::uint32_t reference = fastest < 8192 && in.speed == 800 ? 8192 - kOverhead
                                    : fastest > kOverhead             ? fastest - kOverhead
                                                                      : 0;
    const float payload = float(bytesPerPixel * reference) * mhz / float(h * k);
    std::uint32_t size = static_cast<std::uint16_t>(static_cast<std::uint32_t>(payload) + kOverhead);
    if (size % 4 != 0) size += 4 - size % 4;
    if (fit && size > in.fastestPacket) size = in.fastestPacket;
    return static_cast<std::uint16_t>(size);
}

std::int32_t BrevikRb::GetAnalogBoardType() const {
    return GetHardwareProfile() != 0 ? kDirectRegisterBoard : ModelCamera::GetAnalogBoardType();
}

}  // namespace CV
