/*
 * Draws in software into a buffer of 32-bit pixels and moves such buffers to and from PNG files.
 * Callers pass logical coordinates; a DC adds its viewport origin and cuts the result to its clip
 * box, which is held in device pixels. Fills and edges end in FillDevice, lines and single pixels
 * in Plot, bitmaps in StretchDIBits, and each applies the clip itself because Surface::Row checks
 * no bounds. The clip is taken from the surface's size when the DC is built, so the surface must
 * keep its size while a DC draws on it.
 */
#include "platform/ui/surface.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orva::ui {

COLORREF GetSysColor(int index) {
    switch (index) {
        case COLOR_WINDOW:
            return kWhite;
        case COLOR_WINDOWTEXT:
            return kBlack;
        case COLOR_APPWORKSPACE:
            return RGB(171, 171, 171);
        case COLOR_HIGHLIGHT:
            return RGB(0, 120, 215);
        case COLOR_BTNFACE:
            return RGB(240, 240, 240);
        case COLOR_BTNSHADOW:
            return RGB(160, 160, 160);
        case COLOR_BTNHIGHLIGHT:
            return kWhite;
        case COLOR_3DDKSHADOW:
            return RGB(105, 105, 105);
        case COLOR_3DLIGHT:
            return RGB(227, 227, 227);
        default:
            return kBlack;
    }
}

namespace {

// COLORREF (0x00BBGGRR) to the surface's pixel (B, G, R, pad in memory:
// 0x00RRGGBB as a little-endian word), and back.
constexpr std::uint32_t ToPixel(COLORREF c) {
    // Red and blue trade places: RGB(0, 120, 215) is 0x00D77800 as a COLORREF and 0x000078D7 as a
    // pixel.
    return static_cast<std::uint32_t>(GetBValue(c)) |
           (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
           (static_cast<std::uint32_t>(GetRValue(c)) << 16);
}
constexpr COLORREF FromPixel(std::uint32_t p) {
    return RGB(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
               static_cast<int>(p & 0xFF));
}

// Rectangles that don't meet come out inverted, not zeroed: columns 0 to 4 against 6 to 9 give
// left 6, right 4. A further Intersect keeps them inverted, so callers can test IsEmpty once at
// the end.
Rect Intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

struct GreyTable {
    COLORREF entries[256];
    GreyTable() {
        for (int v = 0; v < 256; ++v) {
            entries[v] = RGB(v, v, v);
        }
    }
};

// One row of grey bytes as pixels: v becomes blue = green = red = v, pad 0.
// Byte interleaves build four pixels from each byte without a multiply.
void GreyRowToPixels(const std::uint8_t* in, std::uint32_t* out, int count) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i vvLo = _mm_unpacklo_epi8(v, v);  // v v per pixel
        const __m128i vvHi = _mm_unpackhi_epi8(v, v);
        const __m128i v0Lo = _mm_unpacklo_epi8(v, zero);  // v 0 per pixel
        const __m128i v0Hi = _mm_unpackhi_epi8(v, zero);
        auto* o = reinterpret_cast<__m128i*>(out + i);
        // Interleaving the pairs (v v) and (v 0) as 16-bit units gives the bytes v v v 0; swapping
        // the operands would move the zero out of the pad byte.
        _mm_storeu_si128(o, _mm_unpacklo_epi16(vvLo, v0Lo));  // v v v 0
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(vvLo, v0Lo));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(vvHi, v0Hi));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(vvHi, v0Hi));
    }
#endif
    // Finishes what the wide loop left, or the whole row without SSE2: of 20 bytes it takes the
    // last 4. 0x7F becomes 0x007F7F7F.
    for (; i < count; ++i) out[i] = in[i] * 0x010101u;
}

}  // namespace

const COLORREF* GreyPalette() {
    static const GreyTable table;
    return table.entries;
}

// --- Surface -------------------------------------------------------------------

Surface::Surface(int width, int height, COLORREF fill) { Resize(width, height, fill); }

// Discards the old picture and may move the storage, so row pointers taken earlier no longer hold.
// A negative size counts as 0 and leaves an empty surface.
void Surface::Resize(int width, int height, COLORREF fill) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                   ToPixel(fill));
}

COLORREF Surface::Pixel(int x, int y) const {
    // Row does no checking: without this test, x == width_ would read the first pixel of the next
    // row.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return kBlack;
    }
    return FromPixel(Row(y)[x]);
}

void Surface::SetPixel(int x, int y, COLORREF c) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) {
        Row(y)[x] = ToPixel(c);
    }
}

// Repacks the pixels as tight red, green, blue bytes for libpng, since the surface stores blue
// first and adds a pad byte.
bool SavePng(const Surface& surface, const std::string& path) {
    if (surface.Width() == 0 || surface.Height() == 0) {
        return false;
    }
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(surface.Width()) * surface.Height() * 3);
    std::size_t k = 0;
    for (int y = 0; y < surface.Height(); ++y) {
        const std::uint32_t* row = surface.Row(y);
        for (int x = 0; x < surface.Width(); ++x) {
            rgb[k++] = static_cast<std::uint8_t>(row[x] >> 16);
            rgb[k++] = static_cast<std::uint8_t>(row[x] >> 8);
            rgb[k++] = static_cast<std::uint8_t>(row[x]);
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(surface.Width());
    image.height = static_cast<png_uint_32>(surface.Height());
    image.format = PNG_FORMAT_RGB;
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!ok) {
        std::remove(path.c_str());
    }
    return ok;
}

// Leaves `out` as it was on failure, because the resize waits until the whole image is decoded.
bool LoadPng(const std::string& path, Surface& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    // Has to sit between the two read calls: the first fills in the file's own format, and
    // PNG_IMAGE_SIZE below computes the buffer from this field.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    out.Resize(static_cast<int>(image.width), static_cast<int>(image.height));
    std::size_t k = 0;
    for (int y = 0; y < out.Height(); ++y) {
        for (int x = 0; x < out.Width(); ++x, k += 3) {
            out.SetPixel(x, y, RGB(rgb[k], rgb[k + 1], rgb[k + 2]));
        }
    }
    return true;
}

// --- DC ----------------------------------------------------------------------------

DC::DC(Surface& surface, const Rect& clip)
    : surface_(surface), clip_(Intersect(clip, {0, 0, surface.Width(), surface.Height()})) {}

DC::DC(Surface& surface) : DC(surface, Rect{0, 0, surface.Width(), surface.Height()}) {}

Point DC::SetViewportOrg(Point origin) { return std::exchange(origin_, origin); }

Rect DC::GetClipBox() const { return clip_.Offset(-origin_.x, -origin_.y); }

// Can narrow the clip but not widen it, which keeps it inside the surface. The origin is applied
// once, here: with origin (10, 20), {0, 0, 5, 5} becomes device {10, 20, 15, 25}.
void DC::IntersectClipRect(const Rect& logical) {
    clip_ = Intersect(clip_, logical.Offset(origin_.x, origin_.y));
}

Pen DC::SelectPen(const Pen& pen) { return std::exchange(pen_, pen); }
Brush DC::SelectBrush(const Brush& brush) { return std::exchange(brush_, brush); }

void DC::FillDevice(Rect device, COLORREF c) {
    device = Intersect(device, clip_);
    if (device.IsEmpty()) {
        return;
    }
    const std::uint32_t p = ToPixel(c);
    for (int y = device.top; y < device.bottom; ++y) {
        std::fill(surface_.Row(y) + device.left, surface_.Row(y) + device.right, p);
    }
}

void DC::FillSolidRect(const Rect& r, COLORREF c) { FillDevice(r.Offset(origin_.x, origin_.y), c); }

void DC::FillRect(const Rect& r, const Brush& brush) {
    if (!brush.null) {
        FillSolidRect(r, brush.color);
    }
}

// Right and bottom are exclusive, so the frame lies inside the rectangle: for {0, 0, 4, 3} the
// lower line is row 2 and the right line column 3.
void DC::FrameRect(const Rect& r, const Brush& brush) {
    if (brush.null || r.IsEmpty()) {
        return;
    }
    FillSolidRect({r.left, r.top, r.right, r.top + 1}, brush.color);
    FillSolidRect({r.left, r.bottom - 1, r.right, r.bottom}, brush.color);
    FillSolidRect({r.left, r.top, r.left + 1, r.bottom}, brush.color);
    FillSolidRect({r.right - 1, r.top, r.right, r.bottom}, brush.color);
}

void DC::PatBlt(int x, int y, int width, int height) {
    FillRect({x, y, x + width, y + height}, brush_);
}

void DC::Plot(int lx, int ly, COLORREF c) {
    const int x = lx + origin_.x;
    const int y = ly + origin_.y;
    if (clip_.Contains({x, y})) {
        surface_.Row(y)[x] = ToPixel(c);
    }
}

void DC::SetPixel(int x, int y, COLORREF c) { Plot(x, y, c); }

void DC::MoveTo(int x, int y) { current_ = {x, y}; }

// Moves the current position even when a null pen draws nothing, so a run of LineTo calls stays
// connected.
void DC::LineTo(int x, int y) {
    const Point from = current_;
    current_ = {x, y};
    if (pen_.style == Pen::Style::Null) {
        return;
    }
    // Bresenham from `from` up to, not including, the end point.
    const int dx = std::abs(x - from.x);
    // Kept negative so that one error term serves both axes. From (0, 0) to (3, 1), dx is 3, dy is
    // -1 and err starts at 2; the pixels drawn are (0, 0), (1, 0) and (2, 1).
    const int dy = -std::abs(y - from.y);
    const int sx = from.x < x ? 1 : -1;
    const int sy = from.y < y ? 1 : -1;
    int err = dx + dy;
    int px = from.x;
    int py = from.y;
    const int width = std::max(pen_.width, 1);
    // A wide pen grows across the line: downwards for mostly horizontal lines,
    // to the right for mostly vertical ones.
    const bool horizontal = dx >= -dy;
    for (int step = 0; px != x || py != y; ++step) {
        // step restarts at 0 in each call, and the dashes with it: steps 0 to 5 are drawn, 6 to 8
        // skipped, 9 drawn again.
        const bool on = pen_.style != Pen::Style::Dash || step % (kDashOn + kDashOff) < kDashOn;
        if (on) {
            for (int k = 0; k < width; ++k) {
                Plot(px + (horizontal ? 0 : k), py + (horizontal ? k : 0), pen_.color);
            }
        }
        // Both tests use the value from before either update, so one round can step in x and y
        // together, as a diagonal needs.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            px += sx;
        }
        if (e2 <= dx) {
            err += dx;
            py += sy;
        }
    }
}

void DC::DrawEdge(const Rect& r, UINT edge, UINT sides) {
    // Outer ring first, then the inner ring one pixel inside.
    struct Ring {
        UINT raised;
        UINT sunken;
        COLORREF raisedLight;
        COLORREF raisedDark;
    };
    const Ring rings[] = {
        {BDR_RAISEDOUTER, BDR_SUNKENOUTER, GetSysColor(COLOR_3DLIGHT),
         GetSysColor(COLOR_3DDKSHADOW)},
        {BDR_RAISEDINNER, BDR_SUNKENINNER, GetSysColor(COLOR_BTNHIGHLIGHT),
         GetSysColor(COLOR_BTNSHADOW)},
    };
    Rect box = r;
    for (const Ring& ring : rings) {
        // A ring that isn't asked for is skipped without shrinking the box, so an inner ring on
        // its own lies on the rectangle's border.
        if ((edge & (ring.raised | ring.sunken)) == 0) {
            continue;
        }
        const bool raised = (edge & ring.raised) != 0;
        const COLORREF light = raised ? ring.raisedLight : ring.raisedDark;
        const COLORREF dark = raised ? ring.raisedDark : ring.raisedLight;
        if ((sides & BF_LEFT) != 0)
            FillSolidRect({box.left, box.top, box.left + 1, box.bottom}, light);
        if ((sides & BF_TOP) != 0)
            FillSolidRect({box.left, box.top, box.right, box.top + 1}, light);
        // Right and bottom come after left and top, so their colour takes the shared corners.
        if ((sides & BF_RIGHT) != 0)
            FillSolidRect({box.right - 1, box.top, box.right, box.bottom}, dark);
        if ((sides & BF_BOTTOM) != 0)
            FillSolidRect({box.left, box.bottom - 1, box.right, box.bottom}, dark);
        // Moves in just on the sides asked for: {0, 0, 10, 10} becomes {1, 1, 9, 9} with BF_RECT,
        // but {0, 0, 10, 9} with BF_BOTTOM alone.
        box = {box.left + ((sides & BF_LEFT) ? 1 : 0), box.top + ((sides & BF_TOP) ? 1 : 0),
               box.right - ((sides & BF_RIGHT) ? 1 : 0),
               box.bottom - ((sides & BF_BOTTOM) ? 1 : 0)};
    }
}

int DC::StretchDIBits(int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                      int srcHeight, const void* bits, const BitmapInfo& info) {
    const int bytes = info.bitCount == 8 ? 1 : info.bitCount == 32 ? 4 : 0;
    const int rows = std::abs(info.height);
    // The stride has to hold a full row, or reads would run into the next one; the buffer's total
    // length can't be checked here and is up to the caller.
    if (bytes == 0 || bits == nullptr || width != srcWidth || height != srcHeight || width <= 0 ||
        height <= 0 || info.width <= 0 || info.stride < info.width * bytes ||
        (bytes == 1 && info.palette == nullptr)) {
        return 0;
    }
    // The source rectangle within the bitmap, and the destination within the clip.
    Rect src = Intersect({srcX, srcY, srcX + srcWidth, srcY + srcHeight}, {0, 0, info.width, rows});
    // Shifts by the distance from source to target: with srcX -2, x 10 and origin 0, the source is
    // cut to start at column 0 and lands at 12.
    Rect dst = src.Offset(x - srcX + origin_.x, y - srcY + origin_.y);
    const Rect clipped = Intersect(dst, clip_);
    // Also catches a source rectangle wholly outside the bitmap, as its inverted result stays
    // inverted through the second Intersect.
    if (clipped.IsEmpty()) {
        return 0;
    }
    src = clipped.Offset(srcX - x - origin_.x, srcY - y - origin_.y);
    const auto* base = static_cast<const std::uint8_t*>(bits);
    const bool topDown = info.height < 0;
    // Compares entries, not pointers, so a caller's own copy of the grey ramp takes the fast path
    // too.
    const bool grey = bytes == 1 && std::equal(info.palette, info.palette + 256, GreyPalette());
    const int w = src.Width();
    for (int r = 0; r < src.Height(); ++r) {
        const int row = src.top + r;
        // Bottom-up bitmaps store the last row first: with 100 rows, row 0 is at position 99 in
        // memory.
        const std::uint8_t* in = base +
                                 static_cast<std::size_t>(topDown ? row : rows - 1 - row) *
                                     static_cast<std::size_t>(info.stride) +
                                 static_cast<std::size_t>(src.left) * bytes;
        std::uint32_t* out = surface_.Row(clipped.top + r) + clipped.left;
        if (bytes == 4) {
            std::memcpy(out, in, static_cast<std::size_t>(w) * 4);
        } else if (grey) {
            GreyRowToPixels(in, out, w);
        } else {
            for (int i = 0; i < w; ++i) {
                out[i] = ToPixel(info.palette[in[i]]);
            }
        }
    }
    return src.Height();
}

}  // namespace orva::ui
