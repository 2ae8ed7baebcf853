// The header carried behind every captured frame: the camera settings when the
// frame was queued and what the display needs to show it (scales, ratio
// factor, colour scales, demosaic algorithm, orientation). A frame record and
// its header form the captured-frame record that streaming slots, snapshots
// and image documents pass around.
#pragma once

#include <cstdint>

#include "childdriver/orva_api.h"

namespace orva::capture {

struct FrameHeader {
    Orva_Settings settings{};    // size word 260
    double scaleX = 1.0;         // horizontal display scale
    double scaleY = 1.0;         // vertical display scale
    std::uint32_t ratioFactor = 1;  // the horizontal binning of a Vantrel, else 1
    std::uint32_t redScale = 1000;  // colour scales in thousandths
    std::uint32_t blueScale = 1000;
    std::uint32_t greenScale = 1000;
    std::uint32_t demosaic = 0;  // the session's interpolation setting
    std::uint32_t rotate180 = 0;
};

struct CapturedFrame {
    Orva_Frame frame{};
    FrameHeader header;
};

}  // namespace orva::capture
