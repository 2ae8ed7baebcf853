// Xlib's names (Status, None, Bool...) stay in this file, away from the
// window code that has names of its own like them.
#include "platform/ui/wx/x11_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace orva::ui::wx {

namespace {

// Where a channel sits in a pixel and how many bits it has. The masks come
// from the server: one that is not a single run of bits gives a wrong colour,
// never a shift past the width of the pixel.
struct Channel {
    unsigned long mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(unsigned long m)
        : mask(m), shift(m == 0 ? 0 : std::countr_zero(m)), bits(std::popcount(m)) {}

    unsigned char Of(unsigned long pixel) const {
        const unsigned long value = (pixel & mask) >> shift;
        if (bits >= 8) return static_cast<unsigned char>(value >> (bits - 8));
        return static_cast<unsigned char>(value * 255 / ((1ul << bits) - 1));
    }
};

bool HostIsLsbFirst() { return std::endian::native == std::endian::little; }

}  // namespace

bool ImageToRgb(XImage& image, ScreenPixels& out) {
    if (image.red_mask == 0 || image.green_mask == 0 || image.blue_mask == 0 || image.width <= 0 ||
        image.height <= 0) {
        return false;
    }
    out.width = image.width;
    out.height = image.height;
    out.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    unsigned char* to = out.rgb.data();
    const bool plain32 = image.bits_per_pixel == 32 && image.red_mask == 0xFF0000 &&
                         image.green_mask == 0xFF00 && image.blue_mask == 0xFF &&
                         (image.byte_order == LSBFirst) == HostIsLsbFirst();
    if (plain32) {
        for (int y = 0; y < image.height; ++y) {
            const char* row = image.data + static_cast<std::size_t>(y) * image.bytes_per_line;
            for (int x = 0; x < image.width; ++x, to += 3) {
                std::uint32_t p;
                std::memcpy(&p, row + static_cast<std::size_t>(x) * 4, sizeof p);
                to[0] = static_cast<unsigned char>(p >> 16);
                to[1] = static_cast<unsigned char>(p >> 8);
                to[2] = static_cast<unsigned char>(p);
            }
        }
        return true;
    }
    const Channel red(image.red_mask);
    const Channel green(image.green_mask);
    const Channel blue(image.blue_mask);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x, to += 3) {
            const unsigned long p = XGetPixel(&image, x, y);
            to[0] = red.Of(p);
            to[1] = green.Of(p);
            to[2] = blue.Of(p);
        }
    }
    return true;
}

bool ReadScreen(Display* display, ScreenPixels& out) {
    if (display == nullptr) return false;
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    // A round trip: the server answers after every request sent before it.
    XImage* image =
        XGetImage(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const bool read = ImageToRgb(*image, out);
    XDestroyImage(image);
    return read;
}

}  // namespace orva::ui::wx
