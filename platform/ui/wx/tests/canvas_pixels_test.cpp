// The canvas conversion: every pixel of the painted rectangle arrives as RGB,
// nothing outside it changes, for widths around the vector steps and for a
// region larger than the caches, and a new surface size converts the whole
// surface.
#include "platform/ui/wx/canvas_pixels.h"

#include <gtest/gtest.h>

namespace orva::ui::wx {
namespace {

Surface Pattern(int width, int height) {
    Surface s(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            s.Row(y)[x] = 0xAA000000u | static_cast<std::uint32_t>((x * 37 + y * 101) & 0xFFFFFF);
        }
    }
    return s;
}

// The RGB bytes of pixel (x, y), or of the fill when outside `rect`.
void ExpectConverted(const Surface& s, const Rect& rect, CanvasPixels& c, unsigned char fill) {
    sys::CheckedLock hold(c.lock);
    ASSERT_EQ(c.width, s.Width());
    ASSERT_EQ(c.height, s.Height());
    for (int y = 0; y < s.Height(); ++y) {
        for (int x = 0; x < s.Width(); ++x) {
            const unsigned char* p =
                c.rgb.data() + (static_cast<std::size_t>(y) * s.Width() + x) * 3;
            const bool inside =
                x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            const std::uint32_t v = s.Row(y)[x];
            const unsigned char want[3] = {inside ? static_cast<unsigned char>(v >> 16) : fill,
                                           inside ? static_cast<unsigned char>(v >> 8) : fill,
                                           inside ? static_cast<unsigned char>(v) : fill};
            ASSERT_EQ(p[0], want[0]) << x << "," << y;
            ASSERT_EQ(p[1], want[1]) << x << "," << y;
            ASSERT_EQ(p[2], want[2]) << x << "," << y;
        }
    }
}

TEST(CanvasPixels, ConvertsOnlyThePaintedRectangleAtEveryWidth) {
    constexpr int kWidth = 45;
    constexpr int kHeight = 3;
    const Surface s = Pattern(kWidth, kHeight);
    // Widths around the steps of four and sixteen pixels, at odd offsets.
    const struct {
        int left;
        int width;
    } cases[] = {{0, 1},  {1, 3},  {0, 5},  {2, 6},  {3, 7},  {0, 15},
                 {1, 16}, {5, 17}, {0, 22}, {7, 32}, {3, 38}, {0, kWidth}};
    for (const auto& c : cases) {
        CanvasPixels canvas;
        CopyPainted(s, {0, 0, kWidth, kHeight}, canvas);  // sizes the buffer
        {
            sys::CheckedLock hold(canvas.lock);
            std::fill(canvas.rgb.begin(), canvas.rgb.end(), 0x5C);
        }
        const Rect rect{c.left, 1, c.left + c.width, 2};
        CopyPainted(s, rect, canvas);
        SCOPED_TRACE(testing::Message() << c.left << "+" << c.width);
        ExpectConverted(s, rect, canvas, 0x5C);
    }
}

// A region far larger than the caches goes past them, each row starting at
// a different alignment of the output; every pixel arrives all the same.
TEST(CanvasPixels, ConvertsARegionLargerThanTheCaches) {
    constexpr int kWidth = 2500;
    constexpr int kHeight = 2400;
    const Surface s = Pattern(kWidth, kHeight);
    CanvasPixels canvas;
    CopyPainted(s, {0, 0, 1, 1}, canvas);  // sizes the buffer
    {
        sys::CheckedLock hold(canvas.lock);
        std::fill(canvas.rgb.begin(), canvas.rgb.end(), 0x5C);
    }
    const Rect rect{3, 1, kWidth - 2, kHeight};  // 18 MB of output
    CopyPainted(s, rect, canvas);
    ExpectConverted(s, rect, canvas, 0x5C);
}

TEST(CanvasPixels, ANewSizeConvertsTheWholeSurfaceAndAnEmptyRectNothing) {
    CanvasPixels canvas;
    const Surface small = Pattern(10, 4);
    CopyPainted(small, {2, 2, 3, 3}, canvas);
    ExpectConverted(small, {0, 0, 10, 4}, canvas, 0);
    const Surface large = Pattern(33, 5);
    CopyPainted(large, {-5, -5, 100, 100}, canvas);  // clipped to the surface
    ExpectConverted(large, {0, 0, 33, 5}, canvas, 0);
    CopyPainted(large, {20, 2, 10, 3}, canvas);  // empty: no change
    ExpectConverted(large, {0, 0, 33, 5}, canvas, 0);
}

}  // namespace
}  // namespace orva::ui::wx
