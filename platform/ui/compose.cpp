/*
 * Builds a picture of a window by copying its surface and then painting its visible children over
 * it, depth first. The walk runs through InvokeOnOwner, and its result is returned by value and
 * can go on to SavePng.
 */
#include "platform/ui/compose.h"

#include "platform/ui/internal/queue.h"
#include "platform/ui/messaging.h"
#include "platform/ui/window.h"

namespace orva::ui {
namespace {

// Copies `window`'s surface into `out` at `origin`, then its visible
// children over it in their order.
void ComposeInto(Window& window, Surface& out, Point origin) {
    const Surface& s = window.GetSurface();
    for (int y = 0; y < s.Height(); ++y) {
        for (int x = 0; x < s.Width(); ++x) out.SetPixel(origin.x + x, origin.y + y, s.Pixel(x, y));
    }
    for (HWND h : detail::ChildrenOf(window.GetHwnd())) {
        Window* child = Window::FromHandle(h);
        // Skipping a hidden child skips its whole subtree too.
        if (child == nullptr || (child->GetStyle() & WS_VISIBLE) == 0) continue;
        const Rect r = window.ScreenToClient(child->GetWindowRect());
        // Offsets add up: a child at (10, 20) in a window drawn at (5, 5) lands at (15, 25).
        ComposeInto(*child, out, Point{origin.x + r.left, origin.y + r.top});
    }
}

}  // namespace

Surface ComposeWindow(HWND window) {
    Surface out;
    InvokeOnOwner(window, [&] {
        if (Window* w = Window::FromHandle(window)) {
            const Rect client = w->GetClientRect();
            out.Resize(client.Width(), client.Height());
            ComposeInto(*w, out, Point{0, 0});
        }
    });
    return out;
}

bool SaveWindowPng(HWND window, const std::string& path) {
    if (!IsWindow(window)) return false;
    return SavePng(ComposeWindow(window), path);
}

}  // namespace orva::ui
