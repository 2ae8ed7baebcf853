// Isochronous packet sizes of the FireWire cameras: the size a data rate
// needs on a connection, and the readout frequencies a connection carries.
// Pure computations; the camera supplies the connection's limits.
#pragma once

#include <cstdint>

namespace CV::packet {

// Packet size of the cameras without a maximum-packet-size register, and the
// largest packet assumed when the connection does not say.
inline constexpr std::uint16_t kFixedPacketSize = 0xFF0;

struct Connection {
    std::uint16_t largestPacket = kFixedPacketSize;  // bytes
    std::uint16_t speed = 0;                         // the connection's speed value
};

struct DataRate {
    std::uint32_t binning;  // 0 counts as 1
    std::uint32_t bitDepth;
    float mhz;
};

// Firmware above 102, or 102 from build 6 on, packs with less overhead and
// rounds packet sizes down.
constexpr bool IsNewFirmware(std::uint32_t version, std::uint32_t build) {
    return version > 102 || (version == 102 && build >= 6);
}

// Divisor of the size formula for a connection's largest packet.
std::uint32_t PacketFactor(std::uint32_t largestPacket);

// The frequency a readout request is sized as (2.5 MHz is sized as 3 MHz).
float SizedReadoutMhz(float mhz);

// Bytes per packet for the data rate on the connection, a multiple of 4.
std::uint16_t RequiredPacketSize(const DataRate& rate, bool newFirmware, const Connection& c);

// The readout frequency the connection carries at binning 1 for a request of
// `mhz`: the lowering rules applied until none lowers it further. Other
// binnings keep the request.
float AcceptedReadoutFrequency(std::uint32_t binning, std::uint32_t bitDepth, float mhz,
                               std::uint16_t largestPacket);

}  // namespace CV::packet
