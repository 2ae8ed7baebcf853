// The dispatch table and the public entries that go through it.
#include "childdriver/primitives/prim_dispatch.h"

#include "childdriver/primitives/prim_ops.h"

// Builds a row from the five implementations named base_generic ... base_ssse3;
// the AVX2 column repeats level 4 unless the row names base_avx2.
#define PRIM_ROW(base) {base##_generic, base##_sse, base##_sse2, base##_sse3, base##_ssse3, base##_ssse3}
#define PRIM_ROW_AVX2(base) {base##_generic, base##_sse, base##_sse2, base##_sse3, base##_ssse3, base##_avx2}
// Level 1 runs the level-0 code.
#define PRIM_ROW_NO_SSE_AVX2(base) {base##_generic, base##_generic, base##_sse2, base##_sse3, base##_ssse3, base##_avx2}

const PrimDispatchTable prim_dispatch_table{
    .interleave_8u_p4 = PRIM_ROW_NO_SSE_AVX2(prim_interleave_8u_p4),
    .interleave_8u_p3 = PRIM_ROW_NO_SSE_AVX2(prim_interleave_8u_p3),
    .resize_8u_c1 = PRIM_ROW(prim_resize_8u_c1),
    .add_scaled_8u_c1_inplace = PRIM_ROW_AVX2(prim_add_scaled_8u_c1_inplace),
    .shift_right_8u_c1_inplace = PRIM_ROW(prim_shift_right_8u_c1_inplace),
    .interleave_16u_p3 = PRIM_ROW_AVX2(prim_interleave_16u_p3),
    .resize_16u_c1 = PRIM_ROW(prim_resize_16u_c1),
    .add_scaled_16u_c1_inplace = PRIM_ROW_AVX2(prim_add_scaled_16u_c1_inplace),
    .shift_right_16u_c1_inplace = PRIM_ROW(prim_shift_right_16u_c1_inplace),
    .lut_8u_c4_inplace = PRIM_ROW(prim_lut_8u_c4_inplace),
    .lut_8u_c3_inplace = PRIM_ROW(prim_lut_8u_c3_inplace),
    .lut_8u_c1_inplace = PRIM_ROW(prim_lut_8u_c1_inplace),
    .lut_16u_c3_inplace = PRIM_ROW(prim_lut_16u_c3_inplace),
    .lut_16u_c1_inplace = PRIM_ROW(prim_lut_16u_c1_inplace),
};

PrimStatus prim_interleave_8u_p4(const std::uint8_t* const* src, std::int32_t srcStep,
                                 std::uint8_t* dst, std::int32_t dstStep, PrimSize roi) {
    return PrimDispatch(prim_dispatch_table.interleave_8u_p4, src, srcStep, dst, dstStep, roi);
}

PrimStatus prim_interleave_8u_p3(const std::uint8_t* const* src, std::int32_t srcStep,
                                 std::uint8_t* dst, std::int32_t dstStep, PrimSize roi) {
    return PrimDispatch(prim_dispatch_table.interleave_8u_p3, src, srcStep, dst, dstStep, roi);
}

PrimStatus prim_interleave_16u_p3(const std::uint16_t* const* src, std::int32_t srcStep,
                                  std::uint16_t* dst, std::int32_t dstStep, PrimSize roi) {
    return PrimDispatch(prim_dispatch_table.interleave_16u_p3, src, srcStep, dst, dstStep, roi);
}

PrimStatus prim_resize_8u_c1(const std::uint8_t* src, PrimSize srcSize, std::int32_t srcStep,
                             PrimRect roi, std::uint8_t* dst, std::int32_t dstStep,
                             PrimSize dstSize, double xFactor, double yFactor,
                             PrimInterpolation kind) {
    return PrimDispatch(prim_dispatch_table.resize_8u_c1, src, srcSize, srcStep, roi, dst, dstStep,
                        dstSize, xFactor, yFactor, kind);
}

PrimStatus prim_resize_16u_c1(const std::uint16_t* src, PrimSize srcSize, std::int32_t srcStep,
                              PrimRect roi, std::uint16_t* dst, std::int32_t dstStep,
                              PrimSize dstSize, double xFactor, double yFactor,
                              PrimInterpolation kind) {
    return PrimDispatch(prim_dispatch_table.resize_16u_c1, src, srcSize, srcStep, roi, dst, dstStep,
                        dstSize, xFactor, yFactor, kind);
}

PrimStatus prim_add_scaled_8u_c1_inplace(const std::uint8_t* src, std::int32_t srcStep,
                                         std::uint8_t* srcDst, std::int32_t srcDstStep,
                                         std::int32_t width, std::int32_t height,
                                         std::int32_t scale) {
    return PrimDispatch(prim_dispatch_table.add_scaled_8u_c1_inplace, src, srcStep, srcDst,
                        srcDstStep, width, height, scale);
}

PrimStatus prim_add_scaled_16u_c1_inplace(const std::uint16_t* src, std::int32_t srcStep,
                                          std::uint16_t* srcDst, std::int32_t srcDstStep,
                                          std::int32_t width, std::int32_t height,
                                          std::int32_t scale) {
    return PrimDispatch(prim_dispatch_table.add_scaled_16u_c1_inplace, src, srcStep, srcDst,
                        srcDstStep, width, height, scale);
}

PrimStatus prim_shift_right_8u_c1_inplace(std::uint32_t count, std::uint8_t* srcDst,
                                          std::int32_t srcDstStep, std::int32_t width,
                                          std::int32_t height) {
    return PrimDispatch(prim_dispatch_table.shift_right_8u_c1_inplace, count, srcDst, srcDstStep,
                        width, height);
}

PrimStatus prim_shift_right_16u_c1_inplace(std::uint32_t count, std::uint16_t* srcDst,
                                           std::int32_t srcDstStep, std::int32_t width,
                                           std::int32_t height) {
    return PrimDispatch(prim_dispatch_table.shift_right_16u_c1_inplace, count, srcDst, srcDstStep,
                        width, height);
}

PrimStatus prim_lut_8u_c1_inplace(std::uint8_t* srcDst, std::int32_t srcDstStep, PrimSize roi,
                                  const std::int32_t* values, const std::int32_t* levels,
                                  std::int32_t nLevels) {
    return PrimDispatch(prim_dispatch_table.lut_8u_c1_inplace, srcDst, srcDstStep, roi, values,
                        levels, nLevels);
}

PrimStatus prim_lut_8u_c3_inplace(std::uint8_t* srcDst, std::int32_t srcDstStep, PrimSize roi,
                                  const std::int32_t* const* values,
                                  const std::int32_t* const* levels, const std::int32_t* nLevels) {
    return PrimDispatch(prim_dispatch_table.lut_8u_c3_inplace, srcDst, srcDstStep, roi, values,
                        levels, nLevels);
}

PrimStatus prim_lut_8u_c4_inplace(std::uint8_t* srcDst, std::int32_t srcDstStep, PrimSize roi,
                                  const std::int32_t* const* values,
                                  const std::int32_t* const* levels, const std::int32_t* nLevels) {
    return PrimDispatch(prim_dispatch_table.lut_8u_c4_inplace, srcDst, srcDstStep, roi, values,
                        levels, nLevels);
}

PrimStatus prim_lut_16u_c1_inplace(std::uint16_t* srcDst, std::int32_t srcDstStep, PrimSize roi,
                                   const std::int32_t* values, const std::int32_t* levels,
                                   std::int32_t nLevels) {
    return PrimDispatch(prim_dispatch_table.lut_16u_c1_inplace, srcDst, srcDstStep, roi, values,
                        levels, nLevels);
}

PrimStatus prim_lut_16u_c3_inplace(std::uint16_t* srcDst, std::int32_t srcDstStep, PrimSize roi,
                                   const std::int32_t* const* values,
                                   const std::int32_t* const* levels, const std::int32_t* nLevels) {
    return PrimDispatch(prim_dispatch_table.lut_16u_c3_inplace, srcDst, srcDstStep, roi, values,
                        levels, nLevels);
}
