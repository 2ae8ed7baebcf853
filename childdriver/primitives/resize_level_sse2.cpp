// Resize, level 2: SSE2. This file is compiled for the SSE2 instruction set.
#include "childdriver/primitives/resize_simd_level.h"

namespace {
using Linear32f = prim::resize::ORVA_LEVEL_NS::VecLinear<float>;
}  // namespace

PRIM_RESIZE_DEFINE_VECTOR_PASSES(_sse2, Linear32f)

PRIM_RESIZE_DEFINE_PASS_SETS(_sse2, _sse2)

PRIM_RESIZE_DEFINE_VECTOR_NN_KERNELS(8u, std::uint8_t, _sse2)
PRIM_RESIZE_DEFINE_VECTOR_NN_KERNELS(16u, std::uint16_t, _sse2)
PRIM_RESIZE_DEFINE_VECTOR_NN_KERNELS(32f, float, _sse2)
PRIM_RESIZE_DEFINE_NN_C4_KERNELS(_sse2)
PRIM_RESIZE_DEFINE_LEVEL_KERNELS(_sse2)

const PrimResizeKernelTable prim_resize_kernels_sse2 = PRIM_RESIZE_KERNEL_TABLE(_sse2, _sse2, _sse2);

PRIM_RESIZE_DEFINE_ENTRIES(_sse2)
