// Super-sampling (area-averaging) reduction: the kernel signatures, the
// kernel table of a processor level, and the core of each level.
//
// A kernel reduces one region: every destination pixel is the mean of the
// source area it covers, xRatio columns by yRatio rows, partly covered rows
// and columns weighted by the covered part. Steps are in bytes. Besides the
// columns (srcWidthUsed) a kernel is told the rows it may read
// (srcHeightUsed, the clipped region height): rows and columns at or past
// them weigh nothing, so no footprint reaches past the caller's buffer.
#pragma once

#include <cstdint>

#include "childdriver/primitives/prim_types.h"

// Bit 0: yRatio is not whole; bit 1: xRatio is not whole.
using PrimSuperFractionClass = std::int32_t;
inline constexpr PrimSuperFractionClass PRIM_SUPER_WHOLE = 0;
inline constexpr PrimSuperFractionClass PRIM_SUPER_FRAC_Y = 1;
inline constexpr PrimSuperFractionClass PRIM_SUPER_FRAC_X = 2;
inline constexpr PrimSuperFractionClass PRIM_SUPER_FRAC_XY = 3;

// One-channel and four-sample kernels.
template <class T>
using PrimSuperFn = PrimStatus(const T* src, T* dst, std::int32_t srcStep, std::int32_t dstStep,
                               std::int32_t srcWidthUsed, std::int32_t dstWidth,
                               std::int32_t dstHeight, double xRatio, double yRatio, double scale,
                               PrimSuperFractionClass fractionClass, std::int32_t srcHeightUsed);
// Three-sample kernels: samples 0..2 of pixels `channels` samples apart.
template <class T>
using PrimSuperCnFn = PrimStatus(const T* src, T* dst, std::int32_t srcStep, std::int32_t dstStep,
                                 std::int32_t srcWidthUsed, std::int32_t dstWidth,
                                 std::int32_t dstHeight, double xRatio, double yRatio, double scale,
                                 std::int32_t channels, PrimSuperFractionClass fractionClass,
                                 std::int32_t srcHeightUsed);

template <class T>
struct PrimSuperKernels {
    PrimSuperFn<T>* c1;
    PrimSuperCnFn<T>* cn;
    PrimSuperFn<T>* c4;
};

// The nine kernels of one level.
struct PrimSuperKernelTable {
    PrimSuperKernels<std::uint8_t> u8;
    PrimSuperKernels<std::uint16_t> u16;
    PrimSuperKernels<float> f32;
};

extern const PrimSuperKernelTable prim_super_kernels_generic, prim_super_kernels_sse,
    prim_super_kernels_sse2, prim_super_kernels_sse3, prim_super_kernels_ssse3;

// The nine kernels of level 4, and the table level 4's core runs with the
// AVX2 kernels chosen: the same with the AVX2 column's one-channel integer
// kernels, which give the same bytes (2 x 2 whole-ratio reductions run there
// in registers, everything else runs level 4's kernels).
PrimSuperFn<std::uint8_t> prim_resize_super_8u_c1_ssse3, prim_resize_super_8u_c4_ssse3,
    prim_resize_super_8u_c1_avx2;
PrimSuperFn<std::uint16_t> prim_resize_super_16u_c1_ssse3, prim_resize_super_16u_c4_ssse3,
    prim_resize_super_16u_c1_avx2;
PrimSuperFn<float> prim_resize_super_32f_c1_ssse3, prim_resize_super_32f_c4_ssse3;
PrimSuperCnFn<std::uint8_t> prim_resize_super_8u_cn_ssse3;
PrimSuperCnFn<std::uint16_t> prim_resize_super_16u_cn_ssse3;
PrimSuperCnFn<float> prim_resize_super_32f_cn_ssse3;
extern const PrimSuperKernelTable prim_super_kernels_avx2;

// The super-sampling core of one level: checks, clipping, destination size,
// ratios, fraction class, then the kernel of the sample type and layout
// (once per plane for planar images).
using PrimSuperCoreFn = PrimStatus(const void* src, std::int32_t srcWidth, std::int32_t srcHeight,
                                   std::int32_t srcStep, std::int32_t roiX, std::int32_t roiY,
                                   std::int32_t roiWidth, std::int32_t roiHeight, void* dst,
                                   std::int32_t dstStep, std::int32_t dstWidth,
                                   std::int32_t dstHeight, double xFactor, double yFactor,
                                   std::int32_t channels, PrimLayout layout,
                                   PrimSampleType sampleType, std::int32_t planar);

PrimSuperCoreFn prim_resize_super_core_generic, prim_resize_super_core_sse,
    prim_resize_super_core_sse2, prim_resize_super_core_sse3, prim_resize_super_core_ssse3;

namespace prim::resize {

// Level 4's kernel table: the AVX2 one when the AVX2 kernels are chosen.
const PrimSuperKernelTable& SuperKernelsLevel4();

// The core over one level's kernel table.
PrimStatus SuperCore(const PrimSuperKernelTable& kernels, const void* src, std::int32_t srcWidth,
                     std::int32_t srcHeight, std::int32_t srcStep, std::int32_t roiX,
                     std::int32_t roiY, std::int32_t roiWidth, std::int32_t roiHeight, void* dst,
                     std::int32_t dstStep, std::int32_t dstWidth, std::int32_t dstHeight,
                     double xFactor, double yFactor, std::int32_t channels, PrimLayout layout,
                     PrimSampleType sampleType, std::int32_t planar);

}  // namespace prim::resize
