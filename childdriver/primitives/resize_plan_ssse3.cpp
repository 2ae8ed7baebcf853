// The planned one-sample linear kernels of the SSSE3 level: taps gathered by
// the plan's byte shuffles, one 16-byte window per eight columns, and the
// level's column blends. This file is compiled for SSSE3.
#include <tmmintrin.h>

#include "childdriver/primitives/resize_planned.h"
#include "childdriver/primitives/resize_planned_kernel.h"
#include "childdriver/primitives/resize_simd_passes.h"

namespace prim::resize::ORVA_LEVEL_NS {
namespace {

// Q6 values (a w0 + b w1 + 128) >> 8 of 16 columns a group.
void GatherRow8u(const std::uint8_t* row, const PrimResizeGather& g, std::uint16_t* out) {
    const __m128i round = _mm_set1_epi32(128);
    for (std::int32_t k = 0; k < g.groups; ++k) {
        for (std::int32_t h = 0; h < 2; ++h) {
            const __m128i window = LoadVec(row + g.windows[2 * k + h]);
            const std::uint8_t* shuffles = g.shuffles + 64 * k + 16 * h;
            const std::uint16_t* weights = g.weights + 32 * k + 8 * h;
            __m128i s0 =
                _mm_madd_epi16(_mm_shuffle_epi8(window, LoadVec(shuffles)), LoadVec(weights));
            __m128i s1 = _mm_madd_epi16(_mm_shuffle_epi8(window, LoadVec(shuffles + 32)),
                                        LoadVec(weights + 16));
            s0 = _mm_srli_epi32(_mm_add_epi32(s0, round), 8);
            s1 = _mm_srli_epi32(_mm_add_epi32(s1, round), 8);
            StoreVec(out + 16 * k + 8 * h, _mm_packs_epi32(s0, s1));
        }
    }
}

// (a w0 + b w1 + 8192) >> 14 of 16 columns a group, on samples biased by
// -32768 so that the signed multiply-add takes them (see Biased16uSums).
void GatherRow16u(const std::uint16_t* row, const PrimResizeGather& g, std::uint16_t* out) {
    for (std::int32_t k = 0; k < g.groups; ++k) {
        for (std::int32_t h = 0; h < 2; ++h) {
            const __m128i window = _mm_xor_si128(LoadVec(row + g.windows[2 * k + h]), SignBit16());
            const std::uint8_t* shuffles = g.shuffles + 64 * k + 16 * h;
            const std::uint16_t* weights = g.weights + 32 * k + 8 * h;
            const __m128i s0 =
                _mm_madd_epi16(_mm_shuffle_epi8(window, LoadVec(shuffles)), LoadVec(weights));
            const __m128i s1 = _mm_madd_epi16(_mm_shuffle_epi8(window, LoadVec(shuffles + 32)),
                                              LoadVec(weights + 16));
            StoreVec(out + 16 * k + 8 * h, Biased16uSums(s0, s1));
        }
    }
}

}  // namespace
}  // namespace prim::resize::ORVA_LEVEL_NS

namespace prim::resize {

void PlannedLinear8uSsse3(const PrimResizePlan& plan, const std::uint8_t* src, std::uint8_t* dst,
                          RowRange rows) {
    ORVA_LEVEL_NS::PlannedLinearKernel(plan, src, dst, rows, ORVA_LEVEL_NS::GatherRow8u,
                                       ORVA_LEVEL_NS::VecLinearBlend8u);
}

void PlannedLinear16uSsse3(const PrimResizePlan& plan, const std::uint16_t* src, std::uint16_t* dst,
                           RowRange rows) {
    ORVA_LEVEL_NS::PlannedLinearKernel(plan, src, dst, rows, ORVA_LEVEL_NS::GatherRow16u,
                                       ORVA_LEVEL_NS::VecLinearBlend16u);
}

}  // namespace prim::resize
