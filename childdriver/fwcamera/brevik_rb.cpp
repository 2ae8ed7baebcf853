/*
 * Handles gain, offset and packet size for a camera that, on board type 3, works on its registers
 * directly. The gain and offset methods first ask DrivesRegistersDirectly and fall back to
 * TableModel for other boards. On the direct path, limits come from m_configuration, current
 * values from control fields, and normalized gain is the code divided by the default gain. Decibel
 * readings start from that ratio and pass through m_normGain, while decibel requests are turned
 * into a ratio and end in SetNormalizedGain and SetGain. Packet size is computed separately from
 * the connection and the image settings.
 */
#include "childdriver/fwcamera/brevik_rb.h"

#include "childdriver/fwcamera/gain_math.h"
#include "childdriver/fwcamera/norm_gain_model.h"
#include "childdriver/fwcamera/packet_rules.h"

namespace CV {

namespace {

constexpr std::int32_t kDirectRegisterBoard = 3;

// Direct gain and offset registers of board type 3.
constexpr regmap::BitField kGainBits{0, 7};
// The value sits two bits up in its quadlet and is 14 bits wide, so it runs from 0 to 16383.
constexpr regmap::BitField kOffsetBits{2, 15};
constexpr std::uint32_t kGainDefaultQuadlet = 178;
constexpr std::uint32_t kGainMinQuadlet = 179;
constexpr std::uint32_t kGainMaxQuadlet = 180;
constexpr std::uint32_t kOffsetDefaultQuadlet = 186;
constexpr std::uint32_t kOffsetMinQuadlet = 187;
constexpr std::uint32_t kOffsetMaxQuadlet = 188;
constexpr regmap::ControlField kGain{26, kGainBits};
constexpr regmap::ControlField kOffset{28, kOffsetBits};
// The offset is written as the whole lower half of its quadlet.
constexpr regmap::ControlField kOffsetWrite{28, regmap::kLow16};
// Scale between a plain ratio and the integer form of normalized gain: 1.5 corresponds to
// 1,500,000.
constexpr double kUnit = 1'000'000.0;
constexpr std::uint32_t kOverhead = 40;

}  // namespace

std::uint16_t BrevikRbPacketBytes(const BrevikRbPacketInputs& in, bool fit) {
    const std::uint32_t k = packet::PacketFactor(in.fastestPacket);
    // Bits are rounded up to whole bytes: a depth of 8 takes 1 byte, 12 takes 2.
    const std::uint32_t bytesPerPixel = in.bitDepth / 8 + (in.bitDepth % 8 != 0 ? 1 : 0);
    const float mhz = packet::SizedReadoutMhz(in.readoutMHz);
    // A binning factor of 0 would divide by zero; it counts as unbinned.
    const std::uint32_t h = in.horizontalBinning != 0 ? in.horizontalBinning : 1;
    // A largest packet below the overhead (a connection's answer) leaves no payload.
    const std::uint32_t fastest = in.fastestPacket;
    // The 800 case is tested first, so any largest packet below 8192 then counts as 8192 and gives
    // 8152 payload bytes. Otherwise the overhead is taken off the real packet: 4096 gives 4056,
    // and 40 or less gives 0, which keeps the unsigned subtraction from wrapping.
    const std::uint32_t reference = fastest < 8192 && in.speed == 800 ? 8192 - kOverhead
                                    : fastest > kOverhead             ? fastest - kOverhead
                                                                      : 0;
    // The division is done in floating point, so a fraction survives until the conversion to an
    // integer in the next statement drops it.
    const float payload = float(bytesPerPixel * reference) * mhz / float(h * k);
    std::uint32_t size = static_cast<std::uint16_t>(static_cast<std::uint32_t>(payload) + kOverhead);
    // Rounds up to a whole quadlet: 4058 leaves a remainder of 2 and becomes 4060.
    if (size % 4 != 0) size += 4 - size % 4;
    // The limit is applied after the rounding, since rounding up afterwards could carry the size
    // past the largest packet again.
    if (fit && size > in.fastestPacket) size = in.fastestPacket;
    return static_cast<std::uint16_t>(size);
}

// A nonzero hardware profile overrides the base class's answer. Since DrivesRegistersDirectly
// tests this result, the choice made here switches the gain and offset methods between the two
// paths.
std::int32_t BrevikRb::GetAnalogBoardType() const {
    return GetHardwareProfile() != 0 ? kDirectRegisterBoard : ModelCamera::GetAnalogBoardType();
}

bool BrevikRb::DrivesRegistersDirectly() const {
    return GetAnalogBoardType() == kDirectRegisterBoard;
}

std::uint32_t BrevikRb::ConfigurationBits(std::uint32_t quadlet, regmap::BitField bits) const {
    // A configuration too short to hold the quadlet reads as 0. For the default gain that 0 is
    // then caught by RatioToDefault and GetNormalizedGain before they divide.
    return quadlet < m_configuration.size() ? bits.Extract(m_configuration[quadlet]) : 0;
}

// Returns a plain ratio, not the scaled integer: code 96 with a default of 64 gives 1.5. Callers
// that need the integer form multiply by kUnit.
double BrevikRb::RatioToDefault(std::uint32_t code) const {
    const std::uint32_t gainDefault = GetGainDefault();
    // A camera without a default gain has no ratio to it.
    return gainDefault != 0 ? double(code) / double(gainDefault) : 0.0;
}

// ---- Gain and offset registers -------------------------------------------------------

std::uint32_t BrevikRb::GetGainDefault() const {
    if (!DrivesRegistersDirectly()) return TableModel::GetGainDefault();
    return ConfigurationBits(kGainDefaultQuadlet, kGainBits);
}
std::uint32_t BrevikRb::GetGainMin() const {
    if (!DrivesRegistersDirectly()) return TableModel::GetGainMin();
    return ConfigurationBits(kGainMinQuadlet, kGainBits);
}
std::uint32_t BrevikRb::GetGainMax() const {
    if (!DrivesRegistersDirectly()) return TableModel::GetGainMax();
    return ConfigurationBits(kGainMaxQuadlet, kGainBits);
}
std::uint32_t BrevikRb::GetGain() const {
    if (!DrivesRegistersDirectly()) return TableModel::GetGain();
    return ControlField(kGain);
}
CameraStatus BrevikRb::SetGain(std::uint32_t code) {
    if (!DrivesRegistersDirectly()) return TableModel::SetGain(code);
    // The register holds 8 bits: a larger code is refused, never wrapped.
    if (code > kGainBits.Mask()) return kCamOutOfRange;
    return WriteControlField(kGain, code);
}

std::uint32_t BrevikRb::GetOffsetDefault() const {
    if (!DrivesRegistersDirectly()) return TableModel::GetOffsetDefault();
    return ConfigurationBits(kOffsetDefaultQuadlet, kOffsetBits);
}
std::uint32_t BrevikRb::GetOffsetMin() const {
    if (!DrivesRegistersDirectly()) return TableModel::GetOffsetMin();
    return ConfigurationBits(kOffsetMinQuadlet, kOffsetBits);
}
std::uint32_t BrevikRb::GetOffsetMax() const {
    if (!DrivesRegistersDirectly()) return TableModel::GetOffsetMax();
    return ConfigurationBits(kOffsetMaxQuadlet, kOffsetBits);
}
std::uint32_t BrevikRb::GetOffset() const {
    if (!DrivesRegistersDirectly()) return TableModel::GetOffset();
    return ControlField(kOffset);
}
CameraStatus BrevikRb::SetOffset(std::uint32_t offset) {
    if (!DrivesRegistersDirectly()) return TableModel::SetOffset(offset);
    // The shift puts the value where kOffset reads it, at bits 2-15: 5 is written as 20 and reads
    // back as 5. Because the whole lower half is written, bits 0 and 1 become 0.
    return WriteControlField(kOffsetWrite, (offset & 0x3FFFu) << 2);
}

// ---- Normalized gain: the ratio to the default gain -------------------------------------

std::uint32_t BrevikRb::GetNormalizedGain() const {
    if (!DrivesRegistersDirectly()) return TableModel::GetNormalizedGain();
    const std::uint32_t gainDefault = GetGainDefault();
    if (gainDefault == 0) return 0;
    // Gain 96 with a default of 64 gives 1,500,000; any remainder of the division is dropped.
    return static_cast<std::uint32_t>(std::uint64_t{GetGain()} * 1'000'000u / gainDefault);
}
double BrevikRb::GetNormalizedGainMin() const {
    if (!DrivesRegistersDirectly()) return TableModel::GetNormalizedGainMin();
    return RatioToDefault(GetGainMin());
}
double BrevikRb::GetNormalizedGainMax() const {
    if (!DrivesRegistersDirectly()) return TableModel::GetNormalizedGainMax();
    return RatioToDefault(GetGainMax());
}
std::int32_t BrevikRb::NormalizedToDecibels(std::uint32_t value) const {
    // The gain model snaps the value to its significant figures and clamps it
    // to its limits before it takes the decibels.
    return m_normGain.NormGainToNormGaindB(value);
}

std::int32_t BrevikRb::GetNormalizedGaindB() const {
    if (!DrivesRegistersDirectly()) return TableModel::GetNormalizedGaindB();
    return NormalizedToDecibels(GetNormalizedGain());
}
std::int32_t BrevikRb::GetNormalizedGaindBMin() const {
    if (!DrivesRegistersDirectly()) return TableModel::GetNormalizedGaindBMin();
    // Gain codes here are at most 255 and a nonzero default is at least 1, so the scaled ratio is
    // at most 255,000,000 and fits in 32 bits. GetNormalizedGaindBMax relies on the same bound.
    return NormalizedToDecibels(static_cast<std::uint32_t>(GetNormalizedGainMin() * kUnit));
}
std::int32_t BrevikRb::GetNormalizedGaindBMax() const {
    if (!DrivesRegistersDirectly()) return TableModel::GetNormalizedGaindBMax();
    return NormalizedToDecibels(static_cast<std::uint32_t>(GetNormalizedGainMax() * kUnit));
}

CameraStatus BrevikRb::SetNormalizedGain(std::uint32_t value) {
    if (!DrivesRegistersDirectly()) return TableModel::SetNormalizedGain(value);
    // Inverse of GetNormalizedGain. The product needs 64 bits: with a default of 64, a value above
    // 67,108,863 would already overflow 32. The division rounds down, so 1,500,000 gives code 96
    // and 1,510,000, which is 96.64, gives 96 too. The code stays 64 bits wide until the limits
    // have been checked.
    const std::uint64_t code = std::uint64_t{GetGainDefault()} * value / 1'000'000u;
    // Outside the camera's gain limits the value is refused, not wrapped.
    if (code < GetGainMin() || code > GetGainMax()) return kCamOutOfRange;
    return SetGain(static_cast<std::uint32_t>(code));
}

CameraStatus BrevikRb::SetNormalizedGaindB(std::int32_t normdB) {
    if (!DrivesRegistersDirectly()) return TableModel::SetNormalizedGaindB(normdB);
    // The gain model's conversion, snapped to its significant figures; a value
    // outside the limits is refused by SetNormalizedGain instead of clamped.
    std::uint32_t value =
        gainmath::TruncSaturated<std::uint32_t>(gainmath::LinearOfNormdB(normdB));
    // The step depends on the size of the value, so it is taken from the unsnapped number.
    value = gainmath::SnapToStep(value, m_normGain.SignificantFigureStep(value));
    return SetNormalizedGain(value);
}

// ---- Packet size --------------------------------------------------------------------------

std::uint16_t BrevikRb::CalculateRequiredPacketSize(bool fit) {
    // One query supplies both speed and largest packet, so the two belong to the same connection
    // state. The braces below fill BrevikRbPacketInputs by position and must follow its member
    // order; the first two are both 16-bit numbers and easy to swap unnoticed.
    const packet::Connection c = QueryConnection();
    return BrevikRbPacketBytes({c.speed, c.largestPacket, GetBitDepth(), GetReadoutFrequency(),
                                GetHorizontalBinningMode()},
                               fit);
}

}  // namespace CV
