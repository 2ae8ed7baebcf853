// What an image format stores: 16-bit samples or not, and how many bytes an
// image of a format and size takes.
#pragma once

#include <cstdint>

namespace orva::capture {

// True for the formats of 16-bit samples (raw 16, mono 16, Bayer 16, RGB
// planes 16, RGB48).
bool Is16BitFormat(std::uint32_t format);

// True for the Bayer formats (Bayer 8, Bayer 16).
inline bool IsBayerFormat(std::uint32_t format) { return format == 4 || format == 5; }

// Bytes per pixel of a format; 0 for a format that is not one.
std::uint32_t BytesPerPixel(std::uint32_t format);

// width x height x bytes per pixel, computed in 64 bits; 0 for an unknown
// format and for a size that does not fit 32 bits (callers treat 0 as "no
// image").
std::uint32_t CalcImageSize(std::uint32_t format, std::uint32_t width, std::uint32_t height);

}  // namespace orva::capture
