// Blue-green-red-pad to RGB for the canvas panels.
#include "platform/ui/wx/canvas_pixels.h"

#include <algorithm>
#include <cstdint>

namespace orva::ui::wx {

void CopyPainted(const Surface& surface, Rect rect, CanvasPixels& out) {
    sys::CheckedLock hold(out.lock);
    const int w = surface.Width();
    const int h = surface.Height();
    if (w != out.width || h != out.height) {
        out.width = w;
        out.height = h;
        out.rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
        rect = {0, 0, w, h};
    }
    const int left = std::max(0, rect.left);
    const int top = std::max(0, rect.top);
    const int right = std::min(w, rect.right);
    const int bottom = std::min(h, rect.bottom);
    for (int y = top; y < bottom; ++y) {
        const std::uint32_t* src = surface.Row(y) + left;
        unsigned char* dst = out.rgb.data() + (static_cast<std::size_t>(y) * w + left) * 3;
        for (int x = left; x < right; ++x, ++src, dst += 3) {
            const std::uint32_t p = *src;
            dst[0] = static_cast<unsigned char>(p >> 16);
            dst[1] = static_cast<unsigned char>(p >> 8);
            dst[2] = static_cast<unsigned char>(p);
        }
    }
}

}  // namespace orva::ui::wx
