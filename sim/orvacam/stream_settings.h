// What a frame looks like under the applied control registers: the image
// geometry, sample format, exposure, gain, parameter-set number, packet size
// and trigger kind the camera streams with.
#pragma once

#include <cstdint>
#include <span>

#include "sim/orvacam/description.h"

namespace orva::sim::orvacam {

struct StreamSettings {
    std::uint32_t width = 0;   // image pixels (binned)
    std::uint32_t height = 0;
    std::uint32_t x0 = 0;      // ROI origin
    std::uint32_t y0 = 0;
    std::uint32_t binning = 1;
    std::uint32_t bitDepth = 8;
    bool littleEndian = true;  // 16-bit samples low byte first
    std::uint64_t exposureNs = 0;
    std::uint32_t gainCode = 0;
    std::uint8_t psn = 0;
    std::uint32_t packetBytes = 0xFF0;
    std::uint8_t triggerKind = 0;  // 0 free run, 1 software, 2-5 external

    std::uint32_t BytesPerSample() const { return bitDepth > 8 ? 2 : 1; }
    std::uint32_t FrameBytes() const { return width * height * BytesPerSample(); }
};

// Control quadlets: 1 format and PSN, 2 binning, 3 ROI size, 4 ROI origin,
// 5 gain, 6/15 exposure, 11 trigger, 20 maximum packet size (from control
// version 2.3; older cameras use 4080 bytes). The image is the ROI size,
// limited to the sensor's largest ROI at the binning.
StreamSettings SettingsFromControl(const CameraDescription& d, std::span<const std::uint32_t> control);

// Binning factor of control quadlet 2's code.
std::uint32_t BinningOfCode(std::uint32_t code, bool binning8);

}  // namespace orva::sim::orvacam
