// The AVX2 column: level 4 on a processor with AVX2 and an operating system
// that saves the YMM registers. This file is compiled for AVX2; it holds the
// add and the planar-to-interleaved copies, the operations whose 32-byte form
// is faster than level 4. Results are those of level 0.
#include "childdriver/primitives/avx2_rows.h"
#include "childdriver/primitives/level_limits.h"
#include "childdriver/primitives/ops.h"
#include "childdriver/primitives/prim_levels.h"

using prim::ORVA_LEVEL_NS::Avx2Rows;

PrimStatus prim_add_scaled_8u_c1_inplace_avx2(const std::uint8_t* s, std::int32_t ss, std::uint8_t* d,
                                              std::int32_t ds, std::int32_t w, std::int32_t h, std::int32_t k) {
    return prim::ORVA_LEVEL_NS::AddScaled<Avx2Rows, 1>(s, ss, d, ds, w, h, k);
}

PrimStatus prim_add_scaled_16u_c1_inplace_avx2(const std::uint16_t* s, std::int32_t ss, std::uint16_t* d,
                                               std::int32_t ds, std::int32_t w, std::int32_t h, std::int32_t k) {
    return prim::ORVA_LEVEL_NS::AddScaled<Avx2Rows, 2>(s, ss, d, ds, w, h, k);
}

PrimStatus prim_interleave_8u_p4_avx2(const std::uint8_t* const* s, std::int32_t ss, std::uint8_t* d,
                                      std::int32_t ds, PrimSize roi) {
    return prim::ORVA_LEVEL_NS::Interleave<Avx2Rows, 4>(
        s, ss, d, ds, roi, prim::ORVA_LEVEL_NS::kAvx2InterleaveStreamAbove);
}

PrimStatus prim_interleave_8u_p3_avx2(const std::uint8_t* const* s, std::int32_t ss, std::uint8_t* d,
                                      std::int32_t ds, PrimSize roi) {
    return prim::ORVA_LEVEL_NS::Interleave<Avx2Rows, 3>(
        s, ss, d, ds, roi, prim::ORVA_LEVEL_NS::kAvx2InterleaveStreamAbove);
}

PrimStatus prim_interleave_16u_p3_avx2(const std::uint16_t* const* s, std::int32_t ss, std::uint16_t* d,
                                       std::int32_t ds, PrimSize roi) {
    return prim::ORVA_LEVEL_NS::Interleave<Avx2Rows, 3>(
        s, ss, d, ds, roi, prim::ORVA_LEVEL_NS::kAvx2InterleaveStreamAbove);
}
