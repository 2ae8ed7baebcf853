// Row kernels of the display pipeline's hot loops (the levels stage's lookups
// into grey and BGRX pixels, the reduction's sample picking), one set per
// instruction-set level: plain loops for the baseline, vectors for AVX2. Every
// set gives the same bytes.
#pragma once

#include <cstdint>

namespace orva::capture::pixels {

// A straight level rule: clamp(trunc((min(v, top) - low) x slope + 0.5), 0,
// maxOut) in single precision, for 16-bit samples to 8-bit grey.
struct LinearMap {
    std::uint16_t top = 0;
    std::int32_t low = 0;
    float slope = 0.0f;
    std::uint8_t maxOut = 0;
};

struct PixelKernels {
    // dst[i] = table[src[i]] (src[i] when table is null); with reversed, the
    // row is written backwards: dst[n - 1 - i].
    void (*lut8)(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t n,
                 const std::uint8_t* table, bool reversed);
    // Grey BGRX pixels g | g << 8 | g << 16 (pad byte 0) with g = table[src[i]]
    // (src[i] when table is null), forwards or backwards as lut8.
    void (*grey8ToBgrx)(const std::uint8_t* src, std::uint32_t* dst, std::uint32_t n,
                        const std::uint8_t* table, bool reversed);
    // dst[i] = table[src[i]] for 16-bit samples and a table of 65536 BGRX
    // pixels, forwards or backwards as lut8.
    void (*lut16ToBgrx)(const std::uint16_t* src, std::uint32_t* dst, std::uint32_t n,
                        const std::uint32_t* table, bool reversed);
    // Grey BGRX pixels from 16-bit samples by the straight rule.
    void (*linear16ToBgrx)(const std::uint16_t* src, std::uint32_t* dst, std::uint32_t n,
                           const LinearMap& map, bool reversed);
    // dst[i] = src[i * step] for i below n.
    void (*keepEvery8)(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t n,
                       std::uint32_t step);
};

// The baseline kernels, the AVX2 ones (call only where the processor has
// AVX2), the AVX-512 ones (the AVX2 ones with the straight rule in 512-bit
// vectors; call only where the processor has AVX-512 F and BW), and the ones
// in use: the newest the processor has.
const PixelKernels& BaselinePixelKernels();
const PixelKernels& Avx2PixelKernels();
const PixelKernels& Avx512PixelKernels();
const PixelKernels& ActivePixelKernels();
bool ProcessorHasAvx2();
bool ProcessorHasAvx512();

}  // namespace orva::capture::pixels
