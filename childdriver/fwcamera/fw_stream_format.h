// The frame format a streaming camera builds its descriptors and images
// from, read from the control shadow and the camera information.
//
// These are the answers of the camera's settings getters (image width and
// height, bit depth, exposure, image format, trigger mode, parameter-set
// number ...) for what the streaming code needs; it reads them here in one
// place from the shadow so that it depends on no setter.
#pragma once

#include <cstdint>
#include <span>

#include "childdriver/fwcamera/camera_info.h"

namespace CV {

struct StreamFormat {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitDepth = 8;
    std::uint32_t binning = 1;
    std::uint64_t exposureNs = 0;
    std::uint64_t redExposureNs = 0;
    std::uint64_t blueExposureNs = 0;
    bool rgbFilterCycling = false;
    std::uint32_t rgbFilterStartColour = 0;
    std::uint32_t imageFormat = 0;   // 0 none, 1 monochrome, 2 Bayer, 3 colour wheel
    std::uint32_t triggerMode = 0;   // 0 free run ... 5 software, 6 and 7
    std::uint32_t psn = 0;

    std::uint32_t BytesPerPixel() const { return (bitDepth + 7) / 8; }
    // Bytes of one frame; 64-bit so that no geometry wraps.
    std::uint64_t FrameBytes() const {
        return std::uint64_t{width} * height * BytesPerPixel();
    }
};

StreamFormat StreamFormatOf(const regmap::CameraInfo& info, std::span<const std::uint32_t> shadow);

// The image format of a delivered image: monochrome or colour-wheel frames 2
// at 8 bits, else 3; Bayer frames 4 at 8 bits, else 5.
std::uint32_t ImageRecordFormat(std::uint32_t imageFormat, std::uint32_t bitDepth);

}  // namespace CV
