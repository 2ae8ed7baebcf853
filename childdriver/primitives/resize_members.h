// The named members of the resize at each level: row passes, column blends
// and kernels. Which member serves which level is settled by the pass sets
// and kernel tables in the level files; some levels use another level's
// member, so all are declared here.
#pragma once

#include <cstdint>

#include "childdriver/primitives/resize_types.h"

#define PRIM_RESIZE_DECLARE_LINEAR_PASSES(type, T, suffix)                                 \
    PrimLinearPassTypes<T>::RowC1 prim_resize_linear_row_##type##_c1##suffix,            \
        prim_resize_linear_row_##type##_c4##suffix;                                      \
    PrimLinearPassTypes<T>::RowC3 prim_resize_linear_row_##type##_c3##suffix;            \
    PrimLinearPassTypes<T>::Blend prim_resize_linear_blend_##type##suffix,               \
        prim_resize_linear_blend_##type##_c3in4##suffix;

#define PRIM_RESIZE_DECLARE_CUBIC_PASSES(type, T, suffix)                                  \
    PrimCubicPassTypes<T>::RowC1 prim_resize_cubic_row_##type##_c1##suffix,              \
        prim_resize_cubic_row_##type##_c4##suffix;                                       \
    PrimCubicPassTypes<T>::RowC3 prim_resize_cubic_row_##type##_c3##suffix;              \
    PrimCubicPassTypes<T>::CubicBlend prim_resize_cubic_blend_##type##suffix,            \
        prim_resize_cubic_blend_##type##_c3in4##suffix;

#define PRIM_RESIZE_DECLARE_INT_LINEAR_PASSES(suffix)                 \
    PRIM_RESIZE_DECLARE_LINEAR_PASSES(8u, std::uint8_t, suffix)      \
    PRIM_RESIZE_DECLARE_LINEAR_PASSES(16u, std::uint16_t, suffix)

#define PRIM_RESIZE_DECLARE_CUBIC_PASS_SET(suffix)                    \
    PRIM_RESIZE_DECLARE_CUBIC_PASSES(8u, std::uint8_t, suffix)       \
    PRIM_RESIZE_DECLARE_CUBIC_PASSES(16u, std::uint16_t, suffix)     \
    PRIM_RESIZE_DECLARE_CUBIC_PASSES(32f, float, suffix)

#define PRIM_RESIZE_DECLARE_NN_KERNELS(type, suffix) \
    PrimResizeNnFn prim_resize_nn_##type##_c3##suffix, prim_resize_nn_##type##_c1##suffix;
#define PRIM_RESIZE_DECLARE_NN_C4_KERNELS(suffix)                                         \
    PrimResizeNnFn prim_resize_nn_8u_c4##suffix, prim_resize_nn_16u_c4##suffix,           \
        prim_resize_nn_32f_c4##suffix;
#define PRIM_RESIZE_DECLARE_KERNELS(type, suffix)                                          \
    PrimResizeLinearFn prim_resize_linear_##type##_cn##suffix,                            \
        prim_resize_linear_##type##_c1##suffix;                                           \
    PrimResizeCubicFn prim_resize_cubic_##type##_cn##suffix, prim_resize_cubic_##type##_c1##suffix;
#define PRIM_RESIZE_DECLARE_LEVEL_KERNELS(suffix) \
    PRIM_RESIZE_DECLARE_KERNELS(8u, suffix)       \
    PRIM_RESIZE_DECLARE_KERNELS(16u, suffix)      \
    PRIM_RESIZE_DECLARE_KERNELS(32f, suffix)

// Linear 8u and 16u: levels 0, 2, 3, 4 (level 1 uses level 0's).
PRIM_RESIZE_DECLARE_INT_LINEAR_PASSES(_generic)
PRIM_RESIZE_DECLARE_INT_LINEAR_PASSES(_sse2)
PRIM_RESIZE_DECLARE_INT_LINEAR_PASSES(_sse3)
PRIM_RESIZE_DECLARE_INT_LINEAR_PASSES(_ssse3)
// Linear 32f: every level.
PRIM_RESIZE_DECLARE_LINEAR_PASSES(32f, float, _generic)
PRIM_RESIZE_DECLARE_LINEAR_PASSES(32f, float, _sse)
PRIM_RESIZE_DECLARE_LINEAR_PASSES(32f, float, _sse2)
PRIM_RESIZE_DECLARE_LINEAR_PASSES(32f, float, _sse3)
PRIM_RESIZE_DECLARE_LINEAR_PASSES(32f, float, _ssse3)
// Cubic: every level.
PRIM_RESIZE_DECLARE_CUBIC_PASS_SET(_generic)
PRIM_RESIZE_DECLARE_CUBIC_PASS_SET(_sse)
PRIM_RESIZE_DECLARE_CUBIC_PASS_SET(_sse2)
PRIM_RESIZE_DECLARE_CUBIC_PASS_SET(_sse3)
PRIM_RESIZE_DECLARE_CUBIC_PASS_SET(_ssse3)

// Nearest: level 0 (also level 1), level 2 (c4 also levels 3 and 4), level 3
// (c3 and c1, also level 4).
PRIM_RESIZE_DECLARE_NN_KERNELS(8u, _generic)
PRIM_RESIZE_DECLARE_NN_KERNELS(16u, _generic)
PRIM_RESIZE_DECLARE_NN_KERNELS(32f, _generic)
PRIM_RESIZE_DECLARE_NN_C4_KERNELS(_generic)
PRIM_RESIZE_DECLARE_NN_KERNELS(8u, _sse2)
PRIM_RESIZE_DECLARE_NN_KERNELS(16u, _sse2)
PRIM_RESIZE_DECLARE_NN_KERNELS(32f, _sse2)
PRIM_RESIZE_DECLARE_NN_C4_KERNELS(_sse2)
PRIM_RESIZE_DECLARE_NN_KERNELS(8u, _sse3)
PRIM_RESIZE_DECLARE_NN_KERNELS(16u, _sse3)
PRIM_RESIZE_DECLARE_NN_KERNELS(32f, _sse3)

// Linear and cubic kernels: every level.
PRIM_RESIZE_DECLARE_LEVEL_KERNELS(_generic)
PRIM_RESIZE_DECLARE_LEVEL_KERNELS(_sse)
PRIM_RESIZE_DECLARE_LEVEL_KERNELS(_sse2)
PRIM_RESIZE_DECLARE_LEVEL_KERNELS(_sse3)
PRIM_RESIZE_DECLARE_LEVEL_KERNELS(_ssse3)
