// The capture application's own Bayer demosaic engine (independent of the
// driver's post-processing): four interpolation kinds, by the demosaic
// algorithm number of the display pipeline, and the Bayer line doubling for
// frames whose rows were binned twice as much as their columns.
//
// 8-bit mosaics (Bayer 8) go to the 8-bit colour formats (6, 8, 9, 11, 12),
// 16-bit ones (Bayer 16) to formats 7 and 10. Bayer pattern: the colours of
// the top-left 2 x 2 cell, 0 RG/GB, 1 GR/BG, 2 GB/RG, 3 BG/GR.
#pragma once

#include <cstdint>

#include "childdriver/orva_api.h"

namespace orva::capture {

inline constexpr std::uint32_t kDemosaicAverage = 1;
inline constexpr std::uint32_t kDemosaicFast = 2;
inline constexpr std::uint32_t kDemosaicBicubic = 3;
inline constexpr std::uint32_t kDemosaicBicubicInteger = 4;

// Copies bitDepth, width and height of in into out and sets out's size to the
// image size of out's format; then converts with algorithm 1 average, 2 fast,
// 3 bicubic (floating point) or 4 faster bicubic (integer weights). Any other
// algorithm, a format pair the engine does not convert, or a missing buffer
// leaves the pixels unwritten. The bicubic kinds run one at a time in the
// process and keep their work buffers between conversions.
void DemosaicBayerFrame(std::uint32_t algorithm, const Orva_Frame* in, Orva_Frame* out);

// Kind 2: doubles the rows of a Bayer frame, inserting interpolated rows of
// the right colours, and returns 0; any other kind does nothing and returns 1.
std::uint32_t LineDoubleBayer(std::uint32_t kind, const Orva_Frame* in, Orva_Frame* out);

}  // namespace orva::capture
