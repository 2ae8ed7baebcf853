// A screen picture as the X server sends it: the pixel layout of the
// server's format and visual (depth, bits a pixel, row padding, byte order,
// channel masks) and the rows, made into an image the way Xlib does and
// converted to RGB.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/testing/fuzz_input.h"
#include "platform/ui/wx/x11_screen.h"

// Last: Xlib's macros (Bool, None) would rename the names of the headers
// above; the two that are also names of the input reader go.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Below
#undef Bool

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orva::testing::FuzzInput in(data, size);
    static const int kBitsPerPixel[] = {1, 4, 8, 16, 24, 32};
    static const int kPads[] = {8, 16, 32};
    XImage image{};
    image.bits_per_pixel = in.Pick(kBitsPerPixel);
    image.depth = 1 + static_cast<int>(in.Below(static_cast<std::uint32_t>(image.bits_per_pixel)));
    image.bitmap_pad = in.Pick(kPads);
    image.byte_order = in.Bool() ? MSBFirst : LSBFirst;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_unit = 32;
    image.format = ZPixmap;
    image.width = 1 + static_cast<int>(in.Below(64));
    image.height = 1 + static_cast<int>(in.Below(64));
    image.red_mask = in.U32();
    image.green_mask = in.U32();
    image.blue_mask = in.U32();
    // Xlib sizes the rows from the format; the reply's bytes fill them.
    const int unpadded = image.width * image.bits_per_pixel;
    image.bytes_per_line =
        (unpadded + image.bitmap_pad - 1) / image.bitmap_pad * image.bitmap_pad / 8;
    std::vector<char> rows(static_cast<std::size_t>(image.bytes_per_line) * image.height);
    const auto rest = in.Rest();
    for (std::size_t i = 0; i < rows.size() && i < rest.size(); ++i) {
        rows[i] = static_cast<char>(rest[i]);
    }
    image.data = rows.data();
    if (XInitImage(&image) == 0) return 0;
    orva::ui::wx::ScreenPixels out;
    (void)orva::ui::wx::ImageToRgb(image, out);
    return 0;
}
