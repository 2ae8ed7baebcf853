// Splitting a Bayer mosaic into its four quarter planes.
#pragma once

#include <array>
#include <cstdint>

namespace CV {

// Puts the samples of every 2 x 2 block of a width x height mosaic (both even)
// into four quarter planes of height/2 rows of width/2 samples: byPosition
// names the plane of the top-left, top-right, bottom-left and bottom-right
// sample.
void SplitMosaic(const std::uint8_t* mosaic, std::uint32_t width, std::uint32_t height,
                 const std::array<std::uint8_t*, 4>& byPosition);
void SplitMosaic(const std::uint16_t* mosaic, std::uint32_t width, std::uint32_t height,
                 const std::array<std::uint16_t*, 4>& byPosition);

}  // namespace CV
