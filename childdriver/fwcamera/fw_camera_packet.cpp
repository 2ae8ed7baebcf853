// The FireWire camera's isochronous packet size: the size a combination of
// binning, bit depth and readout frequency needs, the readout frequencies the
// connection carries, and the bandwidth re-allocation before a stream start.
#include <algorithm>

#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/fwcamera/packet_rules.h"
#include "childdriver/hal/hal_failure.h"

namespace CV {

namespace {

// Control blocks from 2.3 on have the maximum-packet-size register.
constexpr std::uint32_t kPacketSizeControlVersion = 0x20003;

}  // namespace

bool CorvantaFWCamera::HasPacketSizeRegister() const {
    return m_info.control.versionQuadlet >= kPacketSizeControlVersion;
}

packet::Connection CorvantaFWCamera::QueryConnection() const {
    packet::Connection c;
    std::uint16_t bytes = 0;
    // A query that fails (or a transport that answers nothing) leaves the
    // fixed packet size of the older cameras.
    if (HAL_CameraFastestPacketSizeSupported(CallRecord(), &bytes) == HAL_OK && bytes != 0) {
        c.largestPacket = bytes;
    }
    std::uint16_t speed = 0;
    if (HAL_CameraConnectionSpeed(CallRecord(), &speed) == HAL_OK) c.speed = speed;
    return c;
}

std::uint32_t CorvantaFWCamera::GetMaxPacketSize() const {
    return ControlField(regmap::control::kMaxPacketSize) & 0xFFFFu;
}

CameraStatus CorvantaFWCamera::SetMaxPacketSize(std::uint32_t size) {
    if (!HasPacketSizeRegister()) return kCamFeatureAbsent;
    return WriteControlField(regmap::control::kMaxPacketSize, size);
}

std::uint16_t CorvantaFWCamera::CalculateRequiredPacketSize(std::uint16_t binning,
                                                            std::uint16_t bitDepth, float mhz) {
    if (!HasPacketSizeRegister()) return packet::kFixedPacketSize;
    return packet::RequiredPacketSize(
        {binning, bitDepth, mhz},
        packet::IsNewFirmware(GetFirmwareVersion(), GetFirmwareBuildNumber()), QueryConnection());
}

std::uint16_t CorvantaFWCamera::CalculateRequiredPacketSize(bool clamp) {
    // The divisor is the binning itself: tag codes are 0 on some models.
    const std::uint16_t size = CalculateRequiredPacketSize(
        static_cast<std::uint16_t>(GetSymmetricalBinningMode()),
        static_cast<std::uint16_t>(GetBitDepth()), GetReadoutFrequency());
    if (!clamp) return size;
    const packet::Connection c = QueryConnection();
    return std::min<std::uint16_t>(size, c.largestPacket);
}

CameraStatus CorvantaFWCamera::AdjustSettingsForMaxPacketSize(std::uint32_t binning,
                                                              std::uint16_t bitDepth, float* mhz) {
    const std::uint16_t largest =
        HasPacketSizeRegister() ? QueryConnection().largestPacket : packet::kFixedPacketSize;
    const float accepted = packet::AcceptedReadoutFrequency(binning, bitDepth, *mhz, largest);
    if (accepted == *mhz) return kCamSuccess;
    *mhz = accepted;
    return WriteReadoutFrequency(accepted);
}

CameraStatus CorvantaFWCamera::ReallocateBandwidth(std::uint16_t size) {
    const CameraStatus set = SetMaxPacketSize(size);
    if (set != kCamSuccess && set != kCamFeatureAbsent) return set;
    if (set == kCamSuccess) {
        if (const CameraStatus s = WriteCommandGo()) return s;
    }
    if (HAL_CameraReallocateBandwidth(&m_halCamera, size, GetTagCode()) != HAL_OK) {
        return kCamBandwidth;
    }
    return kCamSuccess;
}

}  // namespace CV
