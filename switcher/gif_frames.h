// The frame structure of a GIF picture: its size and each frame's delay, as
// the animated-picture control plays them. Reads the blocks only; the pixels
// are not decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orva::switcher {

struct GifFrames {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint32_t> delaysMillis;  // one per frame
    bool loops = false;                         // the looping extension is there
};

// Nothing when data is no well-formed GIF of at least one frame.
std::optional<GifFrames> ReadGifFrames(std::span<const std::uint8_t> data);

}  // namespace orva::switcher
