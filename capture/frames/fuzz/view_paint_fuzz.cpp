// A view painting an output record that a host's frame callback may have
// rewritten (width, height, format, size), and a rubber band dragged with
// mouse points anywhere, as the view meets them in use. Layout: a header of
// kHeaderBytes, then the still frame's pixels.
#include <cstdint>
#include <cstring>
#include <vector>

#include "capture/frames/views.h"
#include "platform/ui/constants.h"
#include "platform/ui/messaging.h"

namespace {

using namespace orva;

// The header bytes are read without further checks as h[0] to h[15], so a shorter input is dropped
// at the start.
constexpr std::size_t kHeaderBytes = 16;

struct Rewrite {
    std::uint8_t mode = 0;
    std::uint32_t width = 0, height = 0, format = 0, size = 0;
};
// The frame callback is a plain function that receives only the frame, so its values reach it
// through this global, refilled for each input.
Rewrite g_rewrite;

// Each of the low four bits of mode releases one field: mode 5 rewrites width and format and
// leaves height and size alone.
void RewriteOutput(Orva_Frame* out) {
    if (g_rewrite.mode & 1) out->width = g_rewrite.width;
    if (g_rewrite.mode & 2) out->height = g_rewrite.height;
    if (g_rewrite.mode & 4) out->format = g_rewrite.format;
    if (g_rewrite.mode & 8) out->size = g_rewrite.size;
}

void Pump() {
    ui::MSG msg;
    while (ui::PeekMessage(msg, true)) ui::DispatchMessage(msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderBytes) return 0;
    const std::uint8_t* h = data;
    std::vector<std::uint8_t> pixels(data + kHeaderBytes, data + size);
    static constexpr std::uint32_t kFormats[] = {2, 3, 4, 5, 10, 11};
    static constexpr std::uint16_t kDepths[] = {8, 12, 16};
    Orva_Frame frame{};
    frame.format = kFormats[h[0] % 6];
    frame.width = h[1] % 64u + 1;
    frame.height = h[2] % 64u + 1;
    frame.bitDepth = kDepths[h[3] % 3];
    // The pixel count comes from the input length and not from width and height, so the buffer may
    // be shorter or longer than the image the frame describes.
    frame.pBuffer = pixels.empty() ? nullptr : pixels.data();
    frame.bufferSize = frame.size = static_cast<std::uint32_t>(pixels.size());
    g_rewrite.mode = h[4];
    // Low byte first: bytes 1 and 2 give 513. Up to 65535 is possible, while the frame itself is
    // at most 64 wide.
    g_rewrite.width = static_cast<std::uint32_t>(h[5] | h[6] << 8);
    g_rewrite.height = static_cast<std::uint32_t>(h[7] | h[8] << 8);
    g_rewrite.format = h[9] % 16;
    // The shift stays below 24, so even 255 << 23 fits 32 bits; bytes 3 and 26 give 3 << 2 = 12.
    g_rewrite.size = static_cast<std::uint32_t>(h[10]) << (h[11] % 24);

    ui::Window parent;
    ui::CreateParams p;
    p.style = ui::WS_VISIBLE;
    p.rect = {0, 0, 96, 80};
    if (!parent.CreateEx(p)) return 0;
    auto* view = new capture::CViewLive;  // deletes itself with its window
    ui::CreateParams v;
    v.style = ui::WS_CHILD | ui::WS_VISIBLE;
    v.parent = parent.GetHwnd();
    v.rect = {0, 0, 64 + h[12] % 32, 48 + h[13] % 32};
    if (view->CreateEx(v)) {
        view->OnInitialUpdate();
        capture::CImageDoc& doc = view->GetDocument();
        doc.SetFrameCallback(&RewriteOutput);
        capture::FrameHeader header;
        header.demosaic = h[14] % 4;
        if (doc.SetFrameFromBuffer(&frame, header)) doc.Update();
        Pump();
        // A signed byte doubled spans -256 to 254, which reaches past every edge of a view at most
        // 95 by 79.
        const auto point = [](std::uint8_t b) { return static_cast<std::int8_t>(b) * 2; };
        const ui::LPARAM from = ui::MakeLParam(point(h[14]), point(h[15]));
        const ui::LPARAM to = ui::MakeLParam(point(h[15]), point(h[13]));
        view->SendMessage(ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, from);
        view->SendMessage(ui::WM_MOUSEMOVE, ui::MK_LBUTTON, to);
        view->SendMessage(ui::WM_LBUTTONUP, 0, to);
        view->Invalidate(true);
        Pump();
    }
    parent.DestroyWindow();
    Pump();
    return 0;
}
