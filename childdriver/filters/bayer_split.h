// Splitting a Bayer mosaic into its red, green and blue quarter planes.
#pragma once

#include <array>
#include <cstdint>

namespace CV {

// What each sample of a 2 x 2 block is (top left, top right, bottom left,
// bottom right): 0 red, 1 the green of the even row, 2 the green of the odd
// row, 3 blue. The even row holds the first green, the odd row the second.
using BayerBlockRoles = std::array<std::uint8_t, 4>;

// Puts the samples of every 2 x 2 block of a width x height mosaic (both even)
// into three quarter planes of height/2 rows of width/2 samples: red, blue,
// and green = (g1 >> 1) + (g2 >> 1), each green halved with its remainder
// dropped before the sum (as a shift of both green quarters by one and their
// sum would give). rgb names the red, green and blue planes.
void SplitMosaicMergingGreens(const std::uint8_t* mosaic, std::uint32_t width, std::uint32_t height,
                              const BayerBlockRoles& roles, const std::array<std::uint8_t*, 3>& rgb);
void SplitMosaicMergingGreens(const std::uint16_t* mosaic, std::uint32_t width, std::uint32_t height,
                              const BayerBlockRoles& roles, const std::array<std::uint16_t*, 3>& rgb);

}  // namespace CV
