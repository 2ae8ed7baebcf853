/*
 * Steps the filter colour from frame to frame and picks the exposure that goes with it. Restart
 * only sets a flag, so the start colour is read from the settings passed to the following Next
 * call.
 */
#include "sim/orvacam/colour_wheel.h"

#include "sim/orvacam/colour_scene.h"

namespace orva::sim::orvacam {

std::uint8_t WheelColourAfter(std::uint8_t colour) {
    switch (colour) {
        case kPatternRed: return kPatternGreen;
        case kPatternGreen: return kPatternBlue;
        // Blue wraps round to red, and so does a value outside the cycle.
        default: return kPatternRed;
    }
}

std::uint64_t WheelExposureNs(const StreamSettings& applied, std::uint8_t colour) {
    switch (colour) {
        case kPatternRed: return applied.redExposureNs;
        case kPatternBlue: return applied.blueExposureNs;
        default: return applied.exposureNs;
    }
}

std::uint8_t ColourWheel::Next(const StreamSettings& applied) {
    if (restart_) {
        const std::uint8_t start = applied.wheelStartColour;
        next_ = start == kPatternGreen || start == kPatternBlue ? start : kPatternRed;
        restart_ = false;
    }
    const std::uint8_t colour = next_;
    next_ = WheelColourAfter(colour);
    return colour;
}

}  // namespace orva::sim::orvacam
