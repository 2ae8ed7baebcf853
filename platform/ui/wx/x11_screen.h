// The screen of an X server read straight from the server, for pictures of
// what is shown. A read on the wx thread's own connection comes after every
// drawing request sent on it, and nothing of an earlier read is kept.
#pragma once

#include <vector>

struct _XDisplay;
struct _XImage;

namespace orva::ui::wx {

// RGB rows, three bytes a pixel.
struct ScreenPixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// Reads the whole default screen of `display`; false when the server sends
// no picture or its pixels are not true colour.
bool ReadScreen(_XDisplay* display, ScreenPixels& out);

// Converts a true-colour image (any channel masks, depth and byte order) to
// RGB, each channel scaled to eight bits; false when a mask is missing.
bool ImageToRgb(_XImage& image, ScreenPixels& out);

}  // namespace orva::ui::wx
