/*
 * Gives the sample width and storage size of an image from its numeric format, using a small table
 * indexed by that number.
 */
#include "capture/display/image_format.h"

#include <array>
#include <limits>

namespace orva::capture {

namespace {

// Bytes per pixel of formats 0 to 12.
constexpr std::array<std::uint8_t, 13> kBytesPerPixel = {1, 2, 1, 2, 1, 2, 3, 6, 3, 4, 6, 4, 3};

}  // namespace

bool Is16BitFormat(std::uint32_t format) {
    return format == 1 || format == 3 || format == 5 || format == 7 || format == 10;
}

std::uint32_t BytesPerPixel(std::uint32_t format) {
    return format < kBytesPerPixel.size() ? kBytesPerPixel[format] : 0;
}

std::uint32_t CalcImageSize(std::uint32_t format, std::uint32_t width, std::uint32_t height) {
    // 50000 x 50000 pixels at 6 bytes make 15,000,000,000, which is returned as 0; in 32 bits it
    // would wrap to a smaller, believable size.
    const std::uint64_t size =
        std::uint64_t{width} * std::uint64_t{height} * std::uint64_t{BytesPerPixel(format)};
    return size <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(size)
                                                             : 0;
}

}  // namespace orva::capture
