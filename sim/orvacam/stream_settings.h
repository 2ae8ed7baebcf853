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
    std::uint64_t redExposureNs = 0;   // colour wheel: exposure through the red filter
    std::uint64_t blueExposureNs = 0;  // and through the blue one (green uses exposureNs)
    std::uint32_t gainCode = 0;
    std::uint32_t directGainCode = 0;  // control quadlet 26 bits 0-7 (direct gain register)
    bool wheelCycling = false;         // control quadlet 12 bit 0
    std::uint8_t wheelStartColour = 0; // control quadlet 12 bits 8-9
    std::uint8_t psn = 0;
    std::uint32_t packetBytes = 0xFF0;
    std::uint8_t triggerKind = 0;  // 0 free run, 1 software, 2-5 external

    // Of the frame sent, filled by the streamer: the header's colour pattern
    // and the exposure the frame was taken with (a colour's own on the wheel).
    std::uint8_t colourPattern = 0;
    std::uint64_t frameExposureNs = 0;

    std::uint32_t BytesPerSample() const { return bitDepth > 8 ? 2 : 1; }
    std::uint32_t FrameBytes() const { return width * height * BytesPerSample(); }
};

// Control quadlets: 1 format and PSN, 2 binning, 3 ROI size, 4 ROI origin,
// 5 gain, 6/15 exposure, 7/16 and 8/17 red and blue colour-wheel exposures,
// 11 trigger, 12 colour wheel, 20 maximum packet size (from control version
// 2.3; older cameras use 4080 bytes), 26 direct gain. The image is the ROI size,
// limited to the sensor's largest ROI at the binning.
StreamSettings SettingsFromControl(const CameraDescription& d, std::span<const std::uint32_t> control);

// Binning factor of control quadlet 2's code.
std::uint32_t BinningOfCode(std::uint32_t code, bool binning8);

}  // namespace orva::sim::orvacam
