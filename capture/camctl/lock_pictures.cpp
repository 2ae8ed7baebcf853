// The temperature-lock indicator's pictures: two one-pixel GIFs of our own,
// red while the temperature is not locked and green once it is.
#include <array>
#include <cstdint>
#include <vector>

#include "capture/camctl/cam_controls.h"

namespace orva::capture {

namespace {

// A 1 x 1 GIF89a whose single pixel has colour (r, g, b): a two-entry global
// colour table and one image of colour index 0 (LZW code size 2).
std::vector<std::uint8_t> OnePixelGif(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0,    0,    r,    g,    b,    0,   0,
            0,   0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
}

}  // namespace

void AddLockPictures(ui::Module& module) {
    module.AddResource(kGifUnlocked, "GIF", OnePixelGif(0xFF, 0, 0));
    module.AddResource(kGifLocked, "GIF", OnePixelGif(0, 0xC0, 0));
}

}  // namespace orva::capture
