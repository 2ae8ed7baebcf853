// The RGB filter wheel in front of a monochrome sensor. While colour-wheel
// cycling is on (control quadlet 12 bit 0) each frame is one exposure through
// the next filter: red, green, blue, red ... The cycle begins at the start
// colour (control quadlet 12 bits 8-9: 0 red, 1 green, 3 blue; 2, black,
// begins at red) when the stream starts and after every commit. A red frame
// is exposed for the red exposure (control quadlets 7/16), a green one for
// the main exposure (6/15), a blue one for the blue exposure (8/17); the frame
// header carries the colour (0, 1, 3) as its colour pattern.
#pragma once

#include <cstdint>

#include "sim/orvacam/stream_settings.h"

namespace orva::sim::orvacam {

class ColourWheel {
public:
    // The next frame begins a new cycle at the start colour.
    void Restart() { restart_ = true; }
    // The colour of the next frame under the applied settings; the wheel
    // moves on to the colour after it.
    std::uint8_t Next(const StreamSettings& applied);

private:
    bool restart_ = true;
    std::uint8_t next_ = 0;
};

// The colour after `colour` in the cycle red, green, blue.
std::uint8_t WheelColourAfter(std::uint8_t colour);
// The exposure of a frame through the filter of that colour.
std::uint64_t WheelExposureNs(const StreamSettings& applied, std::uint8_t colour);

}  // namespace orva::sim::orvacam
