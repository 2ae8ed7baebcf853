// The steps of the demosaic engine that live in translation units of their
// own (the builds of the library differ in some of them), and the row kernels
// each instruction-set level provides.
#pragma once

#include <cstdint>

#include "childdriver/orva_api.h"

namespace orva::capture::bayer {

// The row kernels of one instruction-set level (bayer_kernels.h). Formats are
// the colour output formats; 8-bit ones take 8-bit mosaics, 16-bit ones
// 16-bit mosaics.
struct Kernels {
    // The fast and average kinds over a whole frame.
    void (*fast)(const void* in, std::uint32_t width, std::uint32_t height, std::uint32_t pattern,
                 std::uint32_t format, void* out);
    void (*average)(const void* in, std::uint32_t width, std::uint32_t height,
                    std::uint32_t pattern, std::uint32_t format, void* out);
    // Every second sample of src (qw of them) enlarged across into 2 qw
    // values; work holds qw + 3 values.
    void (*enlargeRow)(const void* src, bool sixteen, bool useFloat, std::uint32_t qw,
                       std::uint16_t* work, std::uint16_t* out);
    // The cubic rule down four rows of count values.
    void (*cubicRows)(const std::uint16_t* const* rows, bool sixteen, bool useFloat,
                      std::uint32_t count, std::uint16_t* out);
    // One merged output row (see MergeBicubicRow) written from pixel first on.
    void (*mergeRow)(const std::uint16_t* const* planes, const std::uint8_t* next,
                     std::uint32_t planeWidth, std::uint32_t width, std::uint16_t top,
                     std::uint32_t format, void* out, std::uint64_t n, std::uint64_t first);
};

// The baseline (SSE2) kernels, the AVX2 ones, and the ones in use: AVX2 where
// the processor has it, unless a test asked for the baseline.
const Kernels& BaselineKernels();
const Kernels& Avx2Kernels();
const Kernels& ActiveKernels();
void ForceBaselineKernels(bool force);

// One output row y of the bicubic kinds from the rows y of the four enlarged
// planes (red, blue, green of the red sites' row, green of the red sites'
// column; planeWidth values each), into out's format.
void MergeBicubicRow(const std::uint16_t* const planes[4], std::uint32_t planeWidth,
                     std::uint32_t pattern, Orva_Frame* out, std::uint32_t y);

// The first output row the merge writes (RGB48 leaves row 0 to the copy).
std::uint32_t FirstMergedRow(const Orva_Frame& out);

// The rows the merge does not reach, as copies of their neighbours.
void CopyUnmergedRows(Orva_Frame* out);

// The row doubling itself, for 8-bit (sixteen false) or 16-bit samples.
void DoubleBayerRows(const Orva_Frame& in, Orva_Frame& out, bool sixteen);

}  // namespace orva::capture::bayer
