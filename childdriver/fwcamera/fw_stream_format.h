// The frame format a streaming camera builds its descriptors and images
// from: the answers of the camera's settings getters, read once per frame.
#pragma once

#include <cstdint>

namespace CV {

struct StreamFormat {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitDepth = 8;
    std::uint32_t binning = 1;
    std::uint64_t exposureNs = 0;
    double normalizedGain = 0.0;
    std::uint32_t rgbFilterStartColour = 0;
    std::uint32_t imageFormat = 0;  // 0 none, 1 monochrome, 2 Bayer, 3 colour wheel
    bool rtv = false;

    std::uint32_t BytesPerPixel() const { return (bitDepth + 7) / 8; }
    // Bytes of one frame; 64-bit so that no geometry wraps.
    std::uint64_t FrameBytes() const { return std::uint64_t{width} * height * BytesPerPixel(); }
};

// The image format of a delivered image: monochrome or colour-wheel frames 2
// at 8 bits, else 3; Bayer frames 4 at 8 bits, else 5.
constexpr std::uint32_t ImageRecordFormat(std::uint32_t imageFormat, std::uint32_t bitDepth) {
    const bool eightBit = bitDepth == 8;
    if (imageFormat == 2) return eightBit ? 4 : 5;
    return eightBit ? 2 : 3;
}

}  // namespace CV
