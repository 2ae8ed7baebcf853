// Animated GIF pictures decoded from memory: every frame composed onto the
// logical screen as it is shown (transparency and disposal applied), with its
// delay.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/ui/types.h"

namespace orva::ui {

struct GifFrame {
    std::uint32_t delayMillis = 0;
    // width x height pixels, 0xAARRGGBB: alpha 0xFF where the picture covers
    // the screen, 0 where it is transparent.
    std::vector<std::uint32_t> pixels;
};

struct GifImage {
    int width = 0;
    int height = 0;
    bool loops = false;  // the looping application extension is there
    std::vector<GifFrame> frames;
};

// The most pixels a picture's screen or any one frame may have, and the most
// pixels of all its composed frames together: larger pictures are refused,
// not allocated or decoded.
inline constexpr std::size_t kGifMaxScreenPixels = 4096u * 4096u;
inline constexpr std::size_t kGifMaxTotalPixels = 64u * 1024u * 1024u;

// Nothing when `data` is no well-formed GIF of at least one frame, or one
// above the limits.
ORVA_UI_API std::optional<GifImage> DecodeGif(std::span<const std::uint8_t> data);

}  // namespace orva::ui
