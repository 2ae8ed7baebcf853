// The drawing surface: exact pixels of each drawing case, blits that never
// read outside their source, and PNG round trips.
#include <gtest/gtest.h>

#include <functional>

#include "common/testing/temp_dir.h"
#include "platform/ui/surface.h"

namespace orva::ui {
namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Pairs a drawing with a separate formula for the colour each pixel must have. The loop below
// compares the two over the whole surface, so a stray pixel outside the shape fails a case just as
// a missing one does.
struct DrawCase {
    const char* name;
    std::function<void(DC&)> draw;
    std::function<COLORREF(int x, int y)> expected;  // over a 16 x 12 white surface
};

TEST(SurfaceTest, DrawingCasesGiveExactPixels) {
    const DrawCase cases[] = {
        {"filled rectangle",
         [](DC& dc) {
             // Right and bottom are exclusive: {2, 3, 6, 5} covers columns 2 to 5 and rows 3 and
             // 4, eight pixels in all.
             dc.FillSolidRect({2, 3, 6, 5}, kRed);
         },
         [](int x, int y) { return x >= 2 && x < 6 && y >= 3 && y < 5 ? kRed : kWhite; }},
        {"framed rectangle",
         [](DC& dc) {
             dc.FrameRect({1, 1, 5, 4}, Brush::Solid(kBlue));
         },
         [](int x, int y) {
             // The last column and row inside are 5 - 1 = 4 and 4 - 1 = 3, so the one-pixel frame
             // lies within the rectangle and only (2, 2) and (3, 2) stay white in its middle.
             const bool inside = x >= 1 && x < 5 && y >= 1 && y < 4;
             const bool border = x == 1 || x == 4 || y == 1 || y == 3;
             return inside && border ? kBlue : kWhite;
         }},
        {"line end point not drawn",
         [](DC& dc) {
             // The first line covers x 1 to 5 and the second y 0 to 3. No pen is selected, so the
             // case also fixes black as the default pen colour.
             dc.MoveTo(1, 2);
             dc.LineTo(6, 2);
             dc.MoveTo(8, 0);
             dc.LineTo(8, 4);
         },
         [](int x, int y) {
             return (y == 2 && x >= 1 && x < 6) || (x == 8 && y < 4) ? kBlack : kWhite;
         }},
        {"2-pixel dashed red pen",
         [](DC& dc) {
             dc.SelectPen(Pen{Pen::Style::Dash, 2, kRed});
             dc.MoveTo(0, 5);
             dc.LineTo(16, 5);
         },
         [](int x, int y) {
             // The dash pattern starts with a drawn run at x = 0. The pen's second pixel of width
             // goes below the line, to row 6, and not above it to row 4.
             const bool run = x % (kDashOn + kDashOff) < kDashOn;
             return (y == 5 || y == 6) && run ? kRed : kWhite;
         }},
        {"raised edge",
         [](DC& dc) {
             dc.DrawEdge({2, 2, 8, 7}, EDGE_RAISED, BF_RECT);
         },
         [](int x, int y) {
             auto ring = [&](int l, int t, int r, int b, COLORREF light,
                             COLORREF dark) -> COLORREF {
                 // 0xFFFFFFFF means "not on this ring". It cannot be mistaken for a colour made
                 // with RGB, white included, because those have a top byte of 0.
                 if (x < l || x >= r || y < t || y >= b) return 0xFFFFFFFF;
                 // The dark sides are tested before the light ones, so the two shared corners are
                 // dark: (7, 2) and (2, 6) on the outer ring.
                 if (x == r - 1 || y == b - 1) return dark;
                 if (x == l || y == t) return light;
                 return 0xFFFFFFFF;
             };
             COLORREF c =
                 ring(2, 2, 8, 7, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
             if (c != 0xFFFFFFFF) return c;
             c = ring(3, 3, 7, 6, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
             return c != 0xFFFFFFFF ? c : kWhite;
         }},
        {"pattern copy with the workspace brush",
         [](DC& dc) {
             dc.SelectBrush(Brush::System(COLOR_APPWORKSPACE));
             dc.PatBlt(10, 0, 6, 12);
         },
         [](int x, int) { return x >= 10 ? GetSysColor(COLOR_APPWORKSPACE) : kWhite; }},
        {"viewport origin",
         [](DC& dc) {
             // Device = logical + origin: logical (5, 0) lands on (5 - 3, 0 + 2) = (2, 2), so the
             // 2 x 1 rectangle fills device columns 2 and 3 of row 2. DPtoLP must undo exactly
             // that.
             dc.SetViewportOrg({-3, 2});
             dc.FillSolidRect({5, 0, 7, 1}, kRed);
             EXPECT_EQ(dc.DPtoLP({2, 2}), (Point{5, 0}));
         },
         [](int x, int y) { return x >= 2 && x < 4 && y == 2 ? kRed : kWhite; }},
        {"clip box",
         [](DC& dc) {
             // Both the fill and the diagonal reach beyond the clip box. Only the 4 x 4 square
             // from (4, 4) to (7, 7) may change, with the line on top of the fill.
             dc.IntersectClipRect({4, 4, 8, 8});
             EXPECT_EQ(dc.GetClipBox(), (Rect{4, 4, 8, 8}));
             dc.FillSolidRect({0, 0, 16, 12}, kBlue);
             dc.MoveTo(0, 0);
             dc.LineTo(12, 12);
         },
         [](int x, int y) {
             return x >= 4 && x < 8 && y >= 4 && y < 8 ? (x == y ? kBlack : kBlue) : kWhite;
         }},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh surface and DC, so a pen, brush, origin or clip box set by one
        // case cannot leak into the next.
        Surface s(16, 12);
        DC dc(s);
        c.draw(dc);
        int wrong = 0;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 16; ++x) {
                // The count goes up only on a mismatch, and only the first three are printed. The
                // check after the loops still fails the case with the full number.
                if (s.Pixel(x, y) != c.expected(x, y) && ++wrong <= 3) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                                  << s.Pixel(x, y) << " instead of " << c.expected(x, y);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(SurfaceTest, PackedEightBitRowsDrawWithoutShearOrOverRead) {
    // 641 is not a multiple of 4, so rows packed without padding differ from rows rounded up to
    // 644 bytes.
    constexpr int kW = 641;
    constexpr int kH = 3;
    // Exactly 641 x 3 bytes on the heap, so AddressSanitizer sees any over-read.
    auto bits = std::make_unique<std::uint8_t[]>(kW * kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Each row starts 7 higher than the one before, which makes a wrong stride visible:
            // with 644 bytes a row, row 1 would start at its own x = 3 and show 10 instead of 7.
            bits[y * kW + x] = static_cast<std::uint8_t>((x + 7 * y) & 0xFF);
        }
    }
    struct Case {
        const char* name;
        const COLORREF* palette;
    };
    // The same grey values at another address. Both tables must give identical pixels, whichever
    // way the blit takes for them.
    COLORREF copy[256];
    std::copy(GreyPalette(), GreyPalette() + 256, copy);
    copy[0] = RGB(0, 0, 0);
    for (const Case& c :
         {Case{"grey ramp fast path", GreyPalette()}, Case{"through the colour table", copy}}) {
        SCOPED_TRACE(c.name);
        Surface s(700, 5);
        DC dc(s);
        // The negative height marks the first row in memory as the top one, and the stride is the
        // bare 641 bytes.
        const BitmapInfo info{kW, -kH, 8, kW, c.palette};
        EXPECT_EQ(dc.StretchDIBits(0, 1, kW, kH, 0, 0, kW, kH, bits.get(), info), kH);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const int v = (x + 7 * y) & 0xFF;
                ASSERT_EQ(s.Pixel(x, y + 1), RGB(v, v, v)) << x << "," << y;
                // Blue, green, red, and a pad byte of 0.
                ASSERT_EQ(s.Row(y + 1)[x], static_cast<std::uint32_t>(v) * 0x010101u) << x;
            }
        }
        // The column right of the image must stay untouched. The next call asks for ten rows from
        // row 1 of a three-row image, so only rows 1 and 2 exist and the result is 2.
        EXPECT_EQ(s.Pixel(kW, 1), kWhite);
        // A source rectangle past the buffer reads nothing outside it.
        EXPECT_EQ(dc.StretchDIBits(0, 0, 50, 10, 620, 1, 50, 10, bits.get(), info), 2);
        // A stride shorter than a row is refused.
        EXPECT_EQ(dc.StretchDIBits(0, 0, kW, kH, 0, 0, kW, kH, bits.get(),
                                   BitmapInfo{kW, -kH, 8, kW - 1, c.palette}),
                  0);
    }
}

TEST(SurfaceTest, TopDown32BitImageIsClippedAtTheSurfaceEdge) {
    constexpr int kW = 8;
    constexpr int kH = 4;
    std::vector<std::uint32_t> px(kW * kH);
    for (int i = 0; i < kW * kH; ++i) {
        // The factor reaches 32 at most, giving 0x00204060, so no byte carries into its neighbour
        // and swapped channels or shifted pixels show up.
        px[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(0x00010203 * (i + 1));
    }
    Surface s(10, 6, kWhite);
    DC dc(s);
    EXPECT_EQ(
        dc.StretchDIBits(5, 3, kW, kH, 0, 0, kW, kH, px.data(), BitmapInfo{kW, -kH, 32, kW * 4}),
        3);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
            COLORREF want = kWhite;
            if (x >= 5 && y >= 3) {
                // At (5, 3) the 8 x 4 image has room for 5 columns and 3 rows on the 10 x 6
                // surface, hence the result 3 above. Surface pixel (x, y) shows image pixel (x -
                // 5, y - 3).
                const std::uint32_t p = px[static_cast<std::size_t>((y - 3) * kW + (x - 5))];
                // The image word holds red in bits 16 to 23, while a COLORREF holds it in the low
                // byte, so 0x010203 must read back as RGB(1, 2, 3).
                want = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            }
            EXPECT_EQ(s.Pixel(x, y), want) << x << "," << y;
        }
    }
    // Bottom-up rows (positive height) put the last row on top.
    Surface b(kW, kH);
    DC bdc(b);
    bdc.StretchDIBits(0, 0, kW, kH, 0, 0, kW, kH, px.data(), BitmapInfo{kW, kH, 32, kW * 4});
    EXPECT_EQ(
        b.Pixel(0, 0), s.Pixel(5, 3) == kWhite ? kWhite : [&] {
            // The top-left pixel now comes from index 3 * 8 = 24, whose value is 0x010203 * 25 =
            // 0x19324B.
            const std::uint32_t p = px[static_cast<std::size_t>((kH - 1) * kW)];
            return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }());
}

TEST(SurfaceTest, SavedPngReadsBackWithTheSamePixels) {
    orva::testing::TempDir dir;
    Surface s(33, 17);
    DC dc(s);
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 33; ++x) {
            // Red reaches 32 * 7 = 224 and green 16 * 13 = 208, so both fit a byte unmasked. The
            // product x * y reaches 512 and needs the mask.
            dc.SetPixel(x, y, RGB(x * 7, y * 13, (x * y) & 0xFF));
        }
    }
    const std::string path = dir.File("s.png");
    ASSERT_TRUE(SavePng(s, path));
    Surface back;
    ASSERT_TRUE(LoadPng(path, back));
    ASSERT_EQ(back.Width(), 33);
    ASSERT_EQ(back.Height(), 17);
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 33; ++x) {
            ASSERT_EQ(back.Pixel(x, y), s.Pixel(x, y)) << x << "," << y;
        }
    }
    // Saving does not create a missing directory, and loading a file that does not exist reports
    // false.
    EXPECT_FALSE(SavePng(s, dir.File("missing/s.png")));
    EXPECT_FALSE(LoadPng(dir.File("none.png"), back));
}

}  // namespace
}  // namespace orva::ui
