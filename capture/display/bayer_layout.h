// What the demosaic kinds share: the colours of a Bayer pattern's sites and
// where an output format places red, green and blue.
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

// Where pixel i's colours go, counted in samples of the output: planar
// formats at i + plane x n, interleaved ones at i x step + offset.
struct Placement {
    bool planar = false;
    std::uint32_t step = 0;
    std::uint32_t offset[3] = {0, 0, 0};  // red, green, blue
    bool sixteen = false;                 // 16-bit samples

    template <typename T>
    void Put(T* out, std::uint64_t n, std::uint64_t i, std::uint32_t r, std::uint32_t g,
             std::uint32_t b) const {
        if (planar) {
            out[i] = static_cast<T>(r);
            out[n + i] = static_cast<T>(g);
            out[2 * n + i] = static_cast<T>(b);
        } else {
            T* p = out + i * step;
            p[offset[0]] = static_cast<T>(r);
            p[offset[1]] = static_cast<T>(g);
            p[offset[2]] = static_cast<T>(b);
        }
    }
};

// The placement of an output format; false for a format that is not a
// colour output.
bool PlacementOf(std::uint32_t format, Placement& placement);

}  // namespace orva::capture::bayer
