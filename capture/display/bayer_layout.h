// The colours of a Bayer pattern's sites.
#pragma once

#include <cstdint>

namespace orva::capture::bayer {

enum Colour : std::uint8_t { kRed = 0, kGreen = 1, kBlue = 2 };

// The colour of site (x, y) in a mosaic of a pattern (0 to 3).
inline Colour ColourAt(std::uint32_t pattern, std::uint32_t x, std::uint32_t y) {
    static constexpr Colour kColours[4][4] = {
        {kRed, kGreen, kGreen, kBlue},
        {kGreen, kRed, kBlue, kGreen},
        {kGreen, kBlue, kRed, kGreen},
        {kBlue, kGreen, kGreen, kRed},
    };
    return kColours[pattern & 3][((y & 1) << 1) | (x & 1)];
}

}  // namespace orva::capture::bayer
