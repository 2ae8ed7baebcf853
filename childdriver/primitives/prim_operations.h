// The dispatched image primitives: one list, in dispatch-table row order.
//
// PRIM_OPERATIONS(X) calls X(name, Fn, level1, avx2, params, args) for each:
//   name    the public entry is prim_<name>; the implementations of the
//           levels are prim_<name>_generic, _sse, _sse2, _sse3, _ssse3, _avx2;
//   Fn      its function type (prim_levels.h);
//   level1  own: level 1 has an implementation of its own (_sse);
//           generic: level 1 runs level 0's;
//   avx2    own: the AVX2 column has a kernel of its own (_avx2);
//           ssse3: the AVX2 column runs level 4's;
//   params  the parameter list, and args the same names as an argument list
//           (by shape, below).
// From it prim_levels.h declares the implementations, prim_ops.h the public
// entries, prim_dispatch.h lays out the table's rows, and prim_dispatch.cpp
// fills every row and defines every public entry; nothing else names a row.
//
// Adding a kernel of one level to an operation: define prim_<name>_<level>
// in a file of that level (for the AVX2 column, level_avx2.cpp, and set avx2
// to own here; for level 1, level_sse.cpp, and set level1 to own). Adding an
// operation: its line here at its row, its Fn in prim_levels.h (from its
// parameter list), and its
// implementation in the files of every level (level_entries.h defines the
// ones written once over a level's row kernels).
#pragma once

#include <cstdint>

#include "childdriver/primitives/prim_types.h"

// The parameter lists and argument lists of the operations, by shape; T is
// the sample type.
// clang-format off
#define PRIM_INTERLEAVE_PARAMS(T) \
    (const T* const* src, std::int32_t srcStep, T* dst, std::int32_t dstStep, PrimSize roi)
#define PRIM_INTERLEAVE_ARGS (src, srcStep, dst, dstStep, roi)
#define PRIM_RESIZE_PARAMS(T)                                                    \
    (const T* src, PrimSize srcSize, std::int32_t srcStep, PrimRect roi, T* dst, \
     std::int32_t dstStep, PrimSize dstSize, double xFactor, double yFactor,     \
     PrimInterpolation kind)
#define PRIM_RESIZE_ARGS (src, srcSize, srcStep, roi, dst, dstStep, dstSize, xFactor, yFactor, kind)
#define PRIM_ADD_PARAMS(T)                                                                       \
    (const T* src, std::int32_t srcStep, T* srcDst, std::int32_t srcDstStep, std::int32_t width, \
     std::int32_t height, std::int32_t scale)
#define PRIM_ADD_ARGS (src, srcStep, srcDst, srcDstStep, width, height, scale)
#define PRIM_SHIFT_PARAMS(T)                                                       \
    (std::uint32_t count, T* srcDst, std::int32_t srcDstStep, std::int32_t width, \
     std::int32_t height)
#define PRIM_SHIFT_ARGS (count, srcDst, srcDstStep, width, height)
#define PRIM_LUT_C1_PARAMS(T)                                                       \
    (T* srcDst, std::int32_t srcDstStep, PrimSize roi, const std::int32_t* values, \
     const std::int32_t* levels, std::int32_t nLevels)
#define PRIM_LUT_CN_PARAMS(T)                                                              \
    (T* srcDst, std::int32_t srcDstStep, PrimSize roi, const std::int32_t* const* values, \
     const std::int32_t* const* levels, const std::int32_t* nLevels)
#define PRIM_LUT_ARGS (srcDst, srcDstStep, roi, values, levels, nLevels)

#define PRIM_OPERATIONS(X)                                                                                  \
    /* Planar-to-interleaved copies (4 or 3 planes into c4 or c3 pixels). */                                \
    X(interleave_8u_p4, PrimInterleave8uFn, generic, own, PRIM_INTERLEAVE_PARAMS(std::uint8_t), PRIM_INTERLEAVE_ARGS) \
    X(interleave_8u_p3, PrimInterleave8uFn, generic, own, PRIM_INTERLEAVE_PARAMS(std::uint8_t), PRIM_INTERLEAVE_ARGS) \
    /* Resizes a region of a one-channel image by x and y factors into the top-left part of the */        \
    /* destination (kinds 1 nearest, 2 linear, 4 cubic). */                                                 \
    X(resize_8u_c1, PrimResize8uFn, own, ssse3, PRIM_RESIZE_PARAMS(std::uint8_t), PRIM_RESIZE_ARGS)         \
    /* srcDst = (src + srcDst) * 2^-scale, rounded half to even, saturated. */                              \
    X(add_scaled_8u_c1_inplace, PrimAddScaled8uFn, own, own, PRIM_ADD_PARAMS(std::uint8_t), PRIM_ADD_ARGS)  \
    /* srcDst >>= count (logical); counts of the sample width and above give 0. */                         \
    X(shift_right_8u_c1_inplace, PrimShiftInplace8uFn, own, ssse3, PRIM_SHIFT_PARAMS(std::uint8_t), PRIM_SHIFT_ARGS) \
    X(interleave_16u_p3, PrimInterleave16uFn, own, own, PRIM_INTERLEAVE_PARAMS(std::uint16_t), PRIM_INTERLEAVE_ARGS) \
    X(resize_16u_c1, PrimResize16uFn, own, ssse3, PRIM_RESIZE_PARAMS(std::uint16_t), PRIM_RESIZE_ARGS)      \
    X(add_scaled_16u_c1_inplace, PrimAddScaled16uFn, own, own, PRIM_ADD_PARAMS(std::uint16_t), PRIM_ADD_ARGS) \
    X(shift_right_16u_c1_inplace, PrimShiftInplace16uFn, own, ssse3, PRIM_SHIFT_PARAMS(std::uint16_t), PRIM_SHIFT_ARGS) \
    /* Level lookup: a sample in [levels[k], levels[k+1]) becomes values[k], clamped to the sample */     \
    /* range; samples outside [levels[0], levels[n-1]) keep their value. Multi-channel forms take */      \
    /* one values/levels/count per channel. */                                                              \
    X(lut_8u_c4_inplace, PrimLut8uCnFn, own, ssse3, PRIM_LUT_CN_PARAMS(std::uint8_t), PRIM_LUT_ARGS)        \
    X(lut_8u_c3_inplace, PrimLut8uCnFn, own, ssse3, PRIM_LUT_CN_PARAMS(std::uint8_t), PRIM_LUT_ARGS)        \
    X(lut_8u_c1_inplace, PrimLut8uC1Fn, own, ssse3, PRIM_LUT_C1_PARAMS(std::uint8_t), PRIM_LUT_ARGS)        \
    X(lut_16u_c3_inplace, PrimLut16uCnFn, own, ssse3, PRIM_LUT_CN_PARAMS(std::uint16_t), PRIM_LUT_ARGS)     \
    X(lut_16u_c1_inplace, PrimLut16uC1Fn, own, ssse3, PRIM_LUT_C1_PARAMS(std::uint16_t), PRIM_LUT_ARGS)
// clang-format on

// The level-1 and AVX2 columns of a row, by the list's level1 and avx2 words.
#define PRIM_LEVEL1_own(name) prim_##name##_sse
#define PRIM_LEVEL1_generic(name) prim_##name##_generic
#define PRIM_AVX2_own(name) prim_##name##_avx2
#define PRIM_AVX2_ssse3(name) prim_##name##_ssse3
// Declarations of the level-1 and AVX2 implementations that exist.
#define PRIM_DECLARE_LEVEL1_own(Fn, name) Fn prim_##name##_sse;
#define PRIM_DECLARE_LEVEL1_generic(Fn, name)
#define PRIM_DECLARE_AVX2_own(Fn, name) Fn prim_##name##_avx2;
#define PRIM_DECLARE_AVX2_ssse3(Fn, name)

#define PRIM_UNPAREN(...) __VA_ARGS__
