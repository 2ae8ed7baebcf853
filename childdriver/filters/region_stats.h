// Mean or maximum of the samples in a rectangle of a frame, per colour for
// colour frames. White balance measures its region with them; auto exposure
// takes the same statistics.
#pragma once

#include <cstdint>

#include "childdriver/image/filter_status.h"

namespace CV {

enum RegionStatistic : std::uint32_t {
    kRegionMean = 1,     // sum of the samples / pixel count, remainder dropped
    kRegionMaximum = 2,  // largest sample
};

// A frame as the statistics read it: bytes is what the buffer holds.
struct FrameView {
    const std::uint8_t* samples = nullptr;
    std::uint64_t bytes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;  // CvImageFormatEnum
};

// Columns x to x + width - 1, rows y to y + height - 1.
struct FrameRegion {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Results of the statistics, besides kFilterWrote (0).
inline constexpr FilterStatus kRegionNoLayout = kFilterNoLayoutForRegion;  // 3
// The region reaches past the frame, or the buffer is smaller than the frame.
inline constexpr FilterStatus kRegionOutsideFrame = 3;

// One-plane frames: formats 2 and 4 (8-bit), 3 and 5 (16-bit), measured as
// they are (a Bayer mosaic with all colours together). A region without
// pixels, or an unknown kind, writes nothing and returns 0.
FilterStatus RegionMeanOrMaxByFormat(const FrameView& frame, const FrameRegion& region,
                                     std::uint32_t kind, std::uint32_t* result);

// Colour frames (formats 6 to 13): each colour over the same rectangle.
FilterStatus RegionMeanOrMaxRGBByFormat(const FrameView& frame, const FrameRegion& region,
                                        std::uint32_t kind, std::uint32_t* red, std::uint32_t* green,
                                        std::uint32_t* blue);

}  // namespace CV
