// Where the red, green and blue samples of each colour output format lie.
#pragma once

#include <cstdint>

namespace CV {

struct ColourLayout {
    std::uint32_t format;
    std::uint32_t sampleBytes;  // 1 or 2
    // 1 for the planar formats (red, green, blue planes one after another),
    // else the samples per pixel.
    std::uint32_t pixelStep;
    // Per colour: the plane (planar formats) or the sample within a pixel.
    std::uint32_t red;
    std::uint32_t green;
    std::uint32_t blue;

    bool IsPlanar() const { return pixelStep == 1; }
    // The sample within a pixel that carries no colour (the 255 byte of the
    // four-sample formats); pixelStep when there is none.
    std::uint32_t FillerPosition() const {
        for (std::uint32_t p = 0; p < pixelStep; ++p) {
            if (p != red && p != green && p != blue) return p;
        }
        return pixelStep;
    }
    // Bytes of a width x height frame.
    std::uint64_t FrameBytes(std::uint32_t width, std::uint32_t height) const {
        const std::uint64_t samplesPerPixel = IsPlanar() ? 3 : pixelStep;
        return std::uint64_t{width} * height * samplesPerPixel * sampleBytes;
    }
};

// The layout of a colour output format (6 to 13), or null for any other.
const ColourLayout* ColourLayoutOf(std::uint32_t format);

}  // namespace CV
