// The steps of the demosaic engine that live in translation units of their
// own (the builds of the library differ in them).
#pragma once

#include <cstdint>
#include <vector>

#include "capture/display/bayer_layout.h"
#include "childdriver/orva_api.h"

namespace orva::capture::bayer {

// The four enlarged planes of the bicubic kinds, each width x height 16-bit
// values: red, blue, the green of the red sites' row and the green of the
// red sites' column.
struct EnlargedPlanes {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint16_t> red, blue, greenRedRow, greenRedColumn;
};

// Merges the enlarged planes into out's format.
void MergeBicubicPlanes(const EnlargedPlanes& planes, std::uint32_t pattern, Orva_Frame* out,
                        const Placement& placement);

// The row doubling itself, for 8-bit (sixteen false) or 16-bit samples.
void DoubleBayerRows(const Orva_Frame& in, Orva_Frame& out, bool sixteen);

}  // namespace orva::capture::bayer
