#include "childdriver/fwcamera/packet_rules.h"

#include <cmath>

namespace CV::packet {

namespace {

struct Overhead {
    std::uint32_t bytes;
    bool roundDown;
};

constexpr Overhead kNewFirmware{40, true};
constexpr Overhead kOldFirmware{56, false};

// Divisor of the size formula by the connection's largest packet.
struct FactorRow {
    std::uint16_t lowest;
    std::uint16_t highest;
    std::uint32_t factor;
};
constexpr FactorRow kFactors[] = {{8193, 9056, 78}, {5013, 8192, 70}};
constexpr std::uint32_t kDefaultFactor = 40;

constexpr std::uint16_t kS800Speed = 800;
constexpr std::uint16_t kS800ReferencePacket = 8192;

// A request of 2.5 MHz is sized as 3 MHz.
constexpr float kSlowestReadout = 2.5f;
constexpr float kSlowestReadoutSizedAs = 3.0f;

// The lowering rules, for binning 1: at or above `fromMhz`, with more than
// `aboveBits` bits, on a connection whose largest packet is at most
// `largestAtMost`, the frequency becomes `toMhz`.
struct LoweringRule {
    float fromMhz;
    bool exact;  // the rule applies at fromMhz only
    std::uint32_t aboveBits;
    std::uint16_t largestAtMost;
    float toMhz;
};
constexpr LoweringRule kRules[] = {
    {30.0f, false, 0, 4096, 20.0f},
    {30.0f, false, 8, 5012, 20.0f},
    {20.0f, true, 8, 4096, 10.0f},
};

}  // namespace

std::uint32_t PacketFactor(std::uint32_t largestPacket) {
    for (const FactorRow& row : kFactors) {
        if (largestPacket >= row.lowest && largestPacket <= row.highest) return row.factor;
    }
    return kDefaultFactor;
}

float SizedReadoutMhz(float mhz) { return mhz == kSlowestReadout ? kSlowestReadoutSizedAs : mhz; }

std::uint16_t RequiredPacketSize(const DataRate& rate, bool newFirmware, const Connection& c) {
    const Overhead overhead = newFirmware ? kNewFirmware : kOldFirmware;
    const std::uint32_t factor = PacketFactor(c.largestPacket);
    const std::uint32_t bytesPerPixel = (rate.bitDepth + 7) / 8;
    const double mhz = SizedReadoutMhz(rate.mhz);
    const std::uint32_t reference =
        c.largestPacket < kS800ReferencePacket && c.speed == kS800Speed ? kS800ReferencePacket
                                                                        : c.largestPacket;
    const std::uint32_t binning = rate.binning == 0 ? 1 : rate.binning;
    // A largest packet below the overhead carries no data.
    const double payload = reference > overhead.bytes ? reference - overhead.bytes : 0.0;
    double size = std::trunc(payload * bytesPerPixel * mhz / (static_cast<double>(binning) * factor));
    size += overhead.bytes;
    // Packets are whole quadlets.
    std::uint32_t bytes = size >= 0xFFFF ? 0xFFFFu : static_cast<std::uint32_t>(size);
    if (const std::uint32_t rest = bytes % 4; rest != 0) {
        bytes = overhead.roundDown ? bytes - rest : bytes + (4 - rest);
    }
    return static_cast<std::uint16_t>(bytes > 0xFFFCu ? 0xFFFCu : bytes);
}

float AcceptedReadoutFrequency(std::uint32_t binning, std::uint32_t bitDepth, float mhz,
                               std::uint16_t largestPacket) {
    if (binning != 1) return mhz;
    // Each rule lowers the frequency, so this ends after at most one pass per rule.
    for (bool lowered = true; lowered;) {
        lowered = false;
        for (const LoweringRule& r : kRules) {
            const bool frequency = r.exact ? mhz == r.fromMhz : mhz >= r.fromMhz;
            if (frequency && bitDepth > r.aboveBits && largestPacket <= r.largestAtMost) {
                mhz = r.toMhz;
                lowered = true;
                break;
            }
        }
    }
    return mhz;
}

}  // namespace CV::packet
