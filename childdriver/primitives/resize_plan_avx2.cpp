// The planned one-sample linear and cubic kernels for processors with AVX2,
// run in place of the SSSE3 level's: the gathering row pass takes two windows
// (sixteen columns) per step, the linear blends 32 (8u) or 16 (16u) values
// per step, the cubic blend eight floats an operation. The results are those
// of the SSSE3 level, bit for bit.
//
// This file is compiled for AVX2, as one of the AVX2 column's files: the
// code it takes from the shared headers is the AVX2 column's own copy.
#include <immintrin.h>

#include "childdriver/primitives/resize_members.h"
#include "childdriver/primitives/resize_planned.h"
#include "childdriver/primitives/resize_planned_kernel.h"
#include "childdriver/primitives/resize_simd_passes.h"

namespace prim::resize::ORVA_LEVEL_NS {
namespace {

inline __m256i Load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void Store256(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Block 0's window in the low lane, block 1's in the high lane.
inline __m256i Windows(const void* first, const void* second) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(first))),
        _mm_loadu_si128(static_cast<const __m128i*>(second)), 1);
}

inline __m256i SignBits() { return _mm256_set1_epi16(static_cast<short>(0x8000)); }

// The biased 16u sums of Biased16uSums (resize_simd_passes.h), per lane.
inline __m256i Biased16uSums(__m256i s0, __m256i s1) {
    const __m256i round = _mm256_set1_epi32(8192);
    s0 = _mm256_srai_epi32(_mm256_add_epi32(s0, round), 14);
    s1 = _mm256_srai_epi32(_mm256_add_epi32(s1, round), 14);
    return _mm256_xor_si256(_mm256_packs_epi32(s0, s1), SignBits());
}

void GatherRow8u(const std::uint8_t* row, const PrimResizeGather& g, std::uint16_t* out) {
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

void GatherRow16u(const std::uint16_t* row, const PrimResizeGather& g, std::uint16_t* out) {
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

inline __m256i BlendWeights(std::uint16_t w) {
    return _mm256_set1_epi32(static_cast<std::int32_t>((std::uint32_t{w} << 16) | (kOne - w)));
}

// (u (16384 - w) + l w + 524288) >> 20 of 16 Q6 values, as 16-bit lanes in order.
inline __m256i Mix8u(__m256i u, __m256i l, __m256i weights) {
    const __m256i round = _mm256_set1_epi32(524288);
    const __m256i lo = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(u, l), weights), round), 20);
    const __m256i hi = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(u, l), weights), round), 20);
    return _mm256_packs_epi32(lo, hi);
}

void Blend8u(std::uint8_t* dst, std::int32_t count, std::uint16_t w, const std::uint16_t* upper,
             const std::uint16_t* lower) {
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

void Blend16u(std::uint16_t* dst, std::int32_t count, std::uint16_t w, const std::uint16_t* upper,
              const std::uint16_t* lower) {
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

// The cubic column blend of VecCubicBlend (resize_simd_passes.h), eight
// values an operation: the same single-precision operations in the same
// order over the same four-wide body, so the same results; the rest of the
// body and the tail are VecCubicBlend's.
inline __m256 CubicValue(const float* r0, const float* r1, const float* r2, const float* r3,
                         __m256 c1, __m256 c2, __m256 c3) {
    const __m256 f0 = _mm256_loadu_ps(r0);
    const __m256 f1 = _mm256_loadu_ps(r1);
    const __m256 f2 = _mm256_loadu_ps(r2);
    const __m256 f3 = _mm256_loadu_ps(r3);
    const __m256 d1 = _mm256_sub_ps(f1, f0);
    const __m256 d2 = _mm256_sub_ps(_mm256_sub_ps(f2, f1), d1);
    const __m256 d3 =
        _mm256_sub_ps(_mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(f3, f2), f2), f1), d2);
    return _mm256_add_ps(
        _mm256_add_ps(_mm256_add_ps(f0, _mm256_mul_ps(c1, d1)), _mm256_mul_ps(c2, d2)),
        _mm256_mul_ps(c3, d3));
}

template <class T>
void CubicBlend(T* dst, std::int32_t count, float t, const float* r0, const float* r1,
                const float* r2, const float* r3) {
    const CubicCoefficients<float> s = SingleCoefficients<true>(t);
    const __m256 c1 = _mm256_set1_ps(s.c1);
    const __m256 c2 = _mm256_set1_ps(s.c2);
    const __m256 c3 = _mm256_set1_ps(s.c3);
    const __m256 half = _mm256_set1_ps(kHalfBody);
    const std::int32_t body = BodyEnd(count);
    std::int32_t i = 0;
    const auto whole = [&](std::int32_t at) {
        return _mm256_cvttps_epi32(
            _mm256_add_ps(CubicValue(r0 + at, r1 + at, r2 + at, r3 + at, c1, c2, c3), half));
    };
    if constexpr (sizeof(T) == 1) {
        // The packs work per lane: dwords 0, 4, 1, 5, 2, 6, 3, 7 put them back in order.
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        for (; i + 32 <= body; i += 32) {
            const __m256i lo = _mm256_packs_epi32(whole(i), whole(i + 8));
            const __m256i hi = _mm256_packs_epi32(whole(i + 16), whole(i + 24));
            Store256(dst + i, _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), order));
        }
    } else {
        // Biased to signed, packed with saturation (0 and 65535 at the ends), unbiased.
        const __m256i bias32 = _mm256_set1_epi32(32768);
        for (; i + 16 <= body; i += 16) {
            const __m256i packed = _mm256_packs_epi32(_mm256_sub_epi32(whole(i), bias32),
                                                      _mm256_sub_epi32(whole(i + 8), bias32));
            Store256(dst + i, _mm256_xor_si256(_mm256_permute4x64_epi64(packed, 0xD8), SignBits()));
        }
    }
    VecCubicBlend<T>(dst + i, count - i, t, r0 + i, r1 + i, r2 + i, r3 + i);
}

// Cubic passes on processors with AVX2: the SSSE3 level's row passes and
// the blend above.
constexpr PrimCubicPasses<std::uint8_t> kCubic8u{
    prim_resize_cubic_row_8u_c1_ssse3, prim_resize_cubic_row_8u_c3_ssse3,
    prim_resize_cubic_row_8u_c4_ssse3, CubicBlend<std::uint8_t>,
    prim_resize_cubic_blend_8u_c3in4_ssse3};
constexpr PrimCubicPasses<std::uint16_t> kCubic16u{
    prim_resize_cubic_row_16u_c1_ssse3, prim_resize_cubic_row_16u_c3_ssse3,
    prim_resize_cubic_row_16u_c4_ssse3, CubicBlend<std::uint16_t>,
    prim_resize_cubic_blend_16u_c3in4_ssse3};

template <class T, const PrimCubicPasses<T>& P>
void PlannedCubic(const PrimResizePlan& plan, const T* src, T* dst, RowRange range) {
    const ResizeShape& shape = plan.Shape();
    const ResizeTables& t = plan.Tables();
    const T* start =
        reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(src) + shape.regionBytes);
    CubicKernel<T, P>(start, dst, shape.srcStepSamples, shape.dstStepSamples, shape.cols.count,
                      range.count, t.rowOffsets + range.first, t.colIndices,
                      static_cast<const float*>(t.rowTable) + range.first,
                      static_cast<const float*>(t.colTable), static_cast<float*>(t.buffers[0]),
                      static_cast<float*>(t.buffers[1]), static_cast<float*>(t.buffers[2]),
                      static_cast<float*>(t.buffers[3]), 1, 1);
}

}  // namespace
}  // namespace prim::resize::ORVA_LEVEL_NS

namespace prim::resize {

void PlannedCubic8uAvx2(const PrimResizePlan& plan, const std::uint8_t* src, std::uint8_t* dst,
                        RowRange rows) {
    ORVA_LEVEL_NS::PlannedCubic<std::uint8_t, ORVA_LEVEL_NS::kCubic8u>(plan, src, dst, rows);
}

void PlannedCubic16uAvx2(const PrimResizePlan& plan, const std::uint16_t* src, std::uint16_t* dst,
                         RowRange rows) {
    ORVA_LEVEL_NS::PlannedCubic<std::uint16_t, ORVA_LEVEL_NS::kCubic16u>(plan, src, dst, rows);
}

void PlannedLinear8uAvx2(const PrimResizePlan& plan, const std::uint8_t* src, std::uint8_t* dst,
                         RowRange rows) {
    ORVA_LEVEL_NS::PlannedLinearKernel(plan, src, dst, rows, ORVA_LEVEL_NS::GatherRow8u,
                                       ORVA_LEVEL_NS::Blend8u);
}

void PlannedLinear16uAvx2(const PrimResizePlan& plan, const std::uint16_t* src, std::uint16_t* dst,
                          RowRange rows) {
    ORVA_LEVEL_NS::PlannedLinearKernel(plan, src, dst, rows, ORVA_LEVEL_NS::GatherRow16u,
                                       ORVA_LEVEL_NS::Blend16u);
}

}  // namespace prim::resize
