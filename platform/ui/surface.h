// The software drawing surface: 32-bit blue-green-red-pad pixels, a device
// context with viewport origin, clip box, pen and brush, the drawing
// operations the applications use, and saving as PNG.
//
// Drawing is clipped to the surface and to the clip box; no blit reads outside
// the source buffer that its stride and height describe, whatever rectangle a
// caller passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/types.h"

namespace orva::ui {

// A colour as the platform writes it: 0x00BBGGRR.
using COLORREF = std::uint32_t;
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

// System colours, as fixed values.
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
ORVA_UI_API COLORREF GetSysColor(int index);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);
inline constexpr COLORREF kWhite = RGB(255, 255, 255);

// Edges (DrawEdge).
inline constexpr UINT BDR_RAISEDOUTER = 0x1;
inline constexpr UINT BDR_SUNKENOUTER = 0x2;
inline constexpr UINT BDR_RAISEDINNER = 0x4;
inline constexpr UINT BDR_SUNKENINNER = 0x8;
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr UINT BF_LEFT = 0x1;
inline constexpr UINT BF_TOP = 0x2;
inline constexpr UINT BF_RIGHT = 0x4;
inline constexpr UINT BF_BOTTOM = 0x8;
inline constexpr UINT BF_RECT = 0xF;

class ORVA_UI_API Surface {
public:
    Surface() = default;
    Surface(int width, int height, COLORREF fill = kWhite);
    void Resize(int width, int height, COLORREF fill = kWhite);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The pixel as a colour; black outside the surface.
    COLORREF Pixel(int x, int y) const;
    void SetPixel(int x, int y, COLORREF c);
    // Rows of 32-bit pixels, blue in the lowest byte.
    const std::uint32_t* Row(int y) const {
        return pixels_.data() + static_cast<std::size_t>(y) * width_;
    }
    std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

// Saves the surface as an 8-bit RGB PNG; false (nothing left behind) on failure.
ORVA_UI_API bool SavePng(const Surface& surface, const std::string& path);
// Reads an 8-bit RGB or RGBA PNG back (tests, resources).
ORVA_UI_API bool LoadPng(const std::string& path, Surface& out);

struct Pen {
    enum class Style : std::uint8_t { Solid, Dash, Null };
    Style style = Style::Solid;
    int width = 1;
    COLORREF color = kBlack;
};

struct Brush {
    COLORREF color = kWhite;
    bool null = false;
    static Brush Solid(COLORREF c) { return Brush{c, false}; }
    static Brush System(int index) { return Brush{GetSysColor(index), false}; }
};

// Dashes of the dashed pen: runs of kDashOn pixels, gaps of kDashOff.
inline constexpr int kDashOn = 6;
inline constexpr int kDashOff = 3;

// A bitmap handed to StretchDIBits: 8-bit indexed rows through a 256-entry
// colour table, or 32-bit rows; a negative height means top-down rows.
struct BitmapInfo {
    int width = 0;
    int height = 0;
    int bitCount = 8;
    int stride = 0;                     // bytes from one row to the next
    const COLORREF* palette = nullptr;  // 256 entries for 8-bit rows
};

// The grey ramp: entry v is RGB(v, v, v).
ORVA_UI_API const COLORREF* GreyPalette();

class ORVA_UI_API DC {
public:
    // A context on `surface` whose device clip is `clip` (device pixels).
    DC(Surface& surface, const Rect& clip);
    explicit DC(Surface& surface);

    Surface& GetSurface() { return surface_; }

    Point SetViewportOrg(Point origin);
    Point GetViewportOrg() const { return origin_; }
    // The clip box in logical coordinates.
    Rect GetClipBox() const;
    void IntersectClipRect(const Rect& logical);
    Point DPtoLP(Point p) const { return {p.x - origin_.x, p.y - origin_.y}; }
    Point LPtoDP(Point p) const { return {p.x + origin_.x, p.y + origin_.y}; }

    Pen SelectPen(const Pen& pen);
    Brush SelectBrush(const Brush& brush);

    void FillSolidRect(const Rect& r, COLORREF c);
    void FillRect(const Rect& r, const Brush& brush);
    void FrameRect(const Rect& r, const Brush& brush);
    // Fills with the selected brush (pattern copy).
    void PatBlt(int x, int y, int width, int height);
    void MoveTo(int x, int y);
    // Draws with the selected pen from the current position; the end point's
    // pixel is not drawn, as on the platform.
    void LineTo(int x, int y);
    void DrawEdge(const Rect& r, UINT edge, UINT sides);
    void SetPixel(int x, int y, COLORREF c);

    // 1:1 copy of source rows (srcX, srcY, width, height in the bitmap's top-
    // down row order) to (x, y). Returns the number of rows drawn; 0 for other
    // scales or formats.
    int StretchDIBits(int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                      int srcHeight, const void* bits, const BitmapInfo& info);

private:
    void Plot(int lx, int ly, COLORREF c);
    void FillDevice(Rect device, COLORREF c);

    Surface& surface_;
    Rect clip_;  // device
    Point origin_;
    Pen pen_;
    Brush brush_;
    Point current_;
};

}  // namespace orva::ui
