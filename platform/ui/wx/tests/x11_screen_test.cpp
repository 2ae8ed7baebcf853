// Screen pictures from the X server: every true-colour layout a server may
// send comes out as the same eight-bit RGB, rows read at the image's own
// stride, and an image without channel masks is refused.
#include "platform/ui/wx/x11_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

// After gtest: Xlib's macros (None, Bool) would rename gtest's own names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orva::ui::wx {
namespace {

struct Layout {
    const char* name;
    int depth;
    int bitsPerPixel;
    int byteOrder;
    unsigned long red, green, blue;
    // Raw pixels and the RGB each must become.
    std::array<unsigned long, 3> pixels;
    std::array<std::array<unsigned char, 3>, 3> want;
};

// A client-side image over `data` in the layout a server may send.
XImage MakeImage(std::vector<char>& data, int width, int height, int depth, int bitsPerPixel,
                 int byteOrder, int stride) {
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = data.data();
    image.byte_order = byteOrder;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = byteOrder;
    image.bitmap_pad = 32;
    image.depth = depth;
    image.bits_per_pixel = bitsPerPixel;
    image.bytes_per_line = stride;
    return image;
}

TEST(X11Screen, EveryTrueColourLayoutBecomesEightBitRgb) {
    const Layout layouts[] = {
        {"32-bit, host order",
         24,
         32,
         LSBFirst,
         0xFF0000,
         0xFF00,
         0xFF,
         {0x123456, 0xFFFFFF, 0x000080},
         {{{0x12, 0x34, 0x56}, {255, 255, 255}, {0, 0, 0x80}}}},
        {"32-bit, other order",
         24,
         32,
         MSBFirst,
         0xFF0000,
         0xFF00,
         0xFF,
         {0x123456, 0xFFFFFF, 0x000080},
         {{{0x12, 0x34, 0x56}, {255, 255, 255}, {0, 0, 0x80}}}},
        {"24-bit packed",
         24,
         24,
         LSBFirst,
         0xFF0000,
         0xFF00,
         0xFF,
         {0xABCDEF, 0x010203, 0xFF0000},
         {{{0xAB, 0xCD, 0xEF}, {1, 2, 3}, {255, 0, 0}}}},
        // Full channels are full scale, not shifted up (0xF8, 0xFC).
        {"16-bit 5-6-5",
         16,
         16,
         LSBFirst,
         0xF800,
         0x07E0,
         0x001F,
         {0xFFFF, 0x8000, 0x07E0 | 0x0010},
         {{{255, 255, 255}, {131, 0, 0}, {0, 255, 131}}}},
        {"16-bit 5-5-5",
         15,
         16,
         LSBFirst,
         0x7C00,
         0x03E0,
         0x001F,
         {0x7FFF, 0x0200, 0x0001},
         {{{255, 255, 255}, {0, 131, 0}, {0, 0, 8}}}},
        {"30-bit",
         30,
         32,
         LSBFirst,
         0x3FF00000,
         0xFFC00,
         0x3FF,
         {0x3FFFFFFF, 0x20000000, 0x000003FC},
         {{{255, 255, 255}, {128, 0, 0}, {0, 0, 255}}}},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        constexpr int kWidth = 3;
        constexpr int kHeight = 2;
        // Rows padded beyond their pixels.
        const int stride = (kWidth * l.bitsPerPixel / 8 + 3) / 4 * 4 + 8;
        std::vector<char> data(static_cast<std::size_t>(stride) * kHeight, 0x5A);
        XImage image =
            MakeImage(data, kWidth, kHeight, l.depth, l.bitsPerPixel, l.byteOrder, stride);
        image.red_mask = l.red;
        image.green_mask = l.green;
        image.blue_mask = l.blue;
        ASSERT_NE(XInitImage(&image), 0);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) XPutPixel(&image, x, y, l.pixels[x]);
        }
        ScreenPixels out;
        ASSERT_TRUE(ImageToRgb(image, out));
        ASSERT_EQ(out.width, kWidth);
        ASSERT_EQ(out.height, kHeight);
        ASSERT_EQ(out.rgb.size(), std::size_t{kWidth * kHeight * 3});
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const unsigned char* p = out.rgb.data() + (y * kWidth + x) * 3;
                EXPECT_EQ((std::array<unsigned char, 3>{p[0], p[1], p[2]}), l.want[x])
                    << x << "," << y;
            }
        }
    }
}

TEST(X11Screen, AnImageWithoutChannelMasksIsRefused) {
    std::vector<char> data(64, 0);
    XImage image = MakeImage(data, 2, 2, 8, 8, LSBFirst, 0);
    ASSERT_NE(XInitImage(&image), 0);
    ScreenPixels out;
    EXPECT_FALSE(ImageToRgb(image, out));  // a colour-mapped screen
}

}  // namespace
}  // namespace orva::ui::wx
