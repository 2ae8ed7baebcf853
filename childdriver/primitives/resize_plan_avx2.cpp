// The planned one-sample linear kernels for processors with AVX2, run in place
// of the SSSE3 level's: the gathering row pass takes two windows (sixteen
// columns) per step, the blends 32 (8u) or 16 (16u) values per step. The
// results are those of the integer forms, bit for bit.
//
// Only the functions marked for AVX2 use its instructions; the file itself is
// compiled for the baseline, so nothing it shares with other files (inline
// and template code of the headers) is built for AVX2.
#include <immintrin.h>

#include "childdriver/primitives/resize_planned.h"
#include "childdriver/primitives/resize_planned_kernel.h"

namespace prim::resize {
namespace {

#define PRIM_AVX2 __attribute__((target("avx2")))

PRIM_AVX2 inline __m256i Load256(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
PRIM_AVX2 inline void Store256(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// Block 0's window in the low lane, block 1's in the high lane.
PRIM_AVX2 inline __m256i Windows(const void* first, const void* second) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(first))),
        _mm_loadu_si128(static_cast<const __m128i*>(second)), 1);
}

PRIM_AVX2 inline __m256i SignBits() { return _mm256_set1_epi16(static_cast<short>(0x8000)); }

// The biased 16u sums of Biased16uSums (resize_simd_passes.h), per lane.
PRIM_AVX2 inline __m256i Biased16uSums(__m256i s0, __m256i s1) {
    const __m256i round = _mm256_set1_epi32(8192);
    s0 = _mm256_srai_epi32(_mm256_add_epi32(s0, round), 14);
    s1 = _mm256_srai_epi32(_mm256_add_epi32(s1, round), 14);
    return _mm256_xor_si256(_mm256_packs_epi32(s0, s1), SignBits());
}

PRIM_AVX2 void GatherRow8u(const std::uint8_t* row, const PrimResizeGather& g, std::uint16_t* out) {
    const __m256i round = _mm256_set1_epi32(128);
    for (std::int32_t k = 0; k < g.groups; ++k) {
        const __m256i window = Windows(row + g.windows[2 * k], row + g.windows[2 * k + 1]);
        const std::uint8_t* shuffles = g.shuffles + 64 * k;
        const std::uint16_t* weights = g.weights + 32 * k;
        __m256i s0 =
            _mm256_madd_epi16(_mm256_shuffle_epi8(window, Load256(shuffles)), Load256(weights));
        __m256i s1 = _mm256_madd_epi16(_mm256_shuffle_epi8(window, Load256(shuffles + 32)),
                                       Load256(weights + 16));
        s0 = _mm256_srli_epi32(_mm256_add_epi32(s0, round), 8);
        s1 = _mm256_srli_epi32(_mm256_add_epi32(s1, round), 8);
        // Low lane: block 0's eight values, high lane: block 1's.
        Store256(out + 16 * k, _mm256_packs_epi32(s0, s1));
    }
}

PRIM_AVX2 void GatherRow16u(const std::uint16_t* row, const PrimResizeGather& g,
                            std::uint16_t* out) {
    for (std::int32_t k = 0; k < g.groups; ++k) {
        const __m256i window = _mm256_xor_si256(
            Windows(row + g.windows[2 * k], row + g.windows[2 * k + 1]), SignBits());
        const std::uint8_t* shuffles = g.shuffles + 64 * k;
        const std::uint16_t* weights = g.weights + 32 * k;
        const __m256i s0 =
            _mm256_madd_epi16(_mm256_shuffle_epi8(window, Load256(shuffles)), Load256(weights));
        const __m256i s1 = _mm256_madd_epi16(_mm256_shuffle_epi8(window, Load256(shuffles + 32)),
                                             Load256(weights + 16));
        Store256(out + 16 * k, Biased16uSums(s0, s1));
    }
}

PRIM_AVX2 inline __m256i BlendWeights(std::uint16_t w) {
    return _mm256_set1_epi32(static_cast<std::int32_t>((std::uint32_t{w} << 16) | (kOne - w)));
}

// (u (16384 - w) + l w + 524288) >> 20 of 16 Q6 values, as 16-bit lanes in order.
PRIM_AVX2 inline __m256i Mix8u(__m256i u, __m256i l, __m256i weights) {
    const __m256i round = _mm256_set1_epi32(524288);
    const __m256i lo = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(u, l), weights), round), 20);
    const __m256i hi = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(u, l), weights), round), 20);
    return _mm256_packs_epi32(lo, hi);
}

PRIM_AVX2 void Blend8u(std::uint8_t* dst, std::int32_t count, std::uint16_t w,
                       const std::uint16_t* upper, const std::uint16_t* lower) {
    const __m256i weights = BlendWeights(w);
    std::int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i r0 = Mix8u(Load256(upper + i), Load256(lower + i), weights);
        const __m256i r1 = Mix8u(Load256(upper + i + 16), Load256(lower + i + 16), weights);
        // The byte pack works per lane: quarters 0, 2, 1, 3 back into order.
        Store256(dst + i, _mm256_permute4x64_epi64(_mm256_packus_epi16(r0, r1), 0xD8));
    }
    LinearBlend<std::uint8_t, Single, false>(dst + i, count - i, w, upper + i, lower + i);
}

PRIM_AVX2 void Blend16u(std::uint16_t* dst, std::int32_t count, std::uint16_t w,
                        const std::uint16_t* upper, const std::uint16_t* lower) {
    const __m256i weights = BlendWeights(w);
    std::int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i u = _mm256_xor_si256(Load256(upper + i), SignBits());
        const __m256i l = _mm256_xor_si256(Load256(lower + i), SignBits());
        const __m256i s0 = _mm256_madd_epi16(_mm256_unpacklo_epi16(u, l), weights);
        const __m256i s1 = _mm256_madd_epi16(_mm256_unpackhi_epi16(u, l), weights);
        Store256(dst + i, Biased16uSums(s0, s1));
    }
    LinearBlend<std::uint16_t, Single, false>(dst + i, count - i, w, upper + i, lower + i);
}

#undef PRIM_AVX2

}  // namespace

void PlannedLinear8uAvx2(const PrimResizePlan& plan, const std::uint8_t* src, std::uint8_t* dst) {
    PlannedLinearKernel(plan, src, dst, GatherRow8u, Blend8u);
}

void PlannedLinear16uAvx2(const PrimResizePlan& plan, const std::uint16_t* src,
                          std::uint16_t* dst) {
    PlannedLinearKernel(plan, src, dst, GatherRow16u, Blend16u);
}

}  // namespace prim::resize
