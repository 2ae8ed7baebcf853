// Resize, level 3: SSE3. This file is compiled for the SSE3 instruction set.
// The three- and four-sample 32f linear row passes and the 32f blend into
// four-sample pixels compute in double precision, as level 0 does.
#include "childdriver/primitives/resize_simd_level.h"

namespace {
struct Linear32f : prim::resize::ORVA_LEVEL_NS::VecLinear<float> {
    using Extended =
        prim::resize::ORVA_LEVEL_NS::ScalarLinear<float, prim::resize::ORVA_LEVEL_NS::Extended>;
    static void RowC3(const float* s, std::int32_t n, std::int32_t ch, const std::int32_t* c, const float* w,
                      float* o) {
        Extended::RowC3(s, n, ch, c, w, o);
    }
    static void RowC4(const float* s, std::int32_t n, const std::int32_t* c, const float* w, float* o) {
        Extended::RowC4(s, n, c, w, o);
    }
    static void BlendC3in4(float* d, std::int32_t n, float w, const float* u, const float* l) {
        Extended::BlendC3in4(d, n, w, u, l);
    }
};
}  // namespace

PRIM_RESIZE_DEFINE_VECTOR_PASSES(_sse3, Linear32f)

PRIM_RESIZE_DEFINE_PASS_SETS(_sse3, _sse3)

PRIM_RESIZE_DEFINE_VECTOR_NN_KERNELS(8u, std::uint8_t, _sse3)
PRIM_RESIZE_DEFINE_VECTOR_NN_KERNELS(16u, std::uint16_t, _sse3)
PRIM_RESIZE_DEFINE_VECTOR_NN_KERNELS(32f, float, _sse3)
PRIM_RESIZE_DEFINE_LEVEL_KERNELS(_sse3)

const PrimResizeKernelTable prim_resize_kernels_sse3 = PRIM_RESIZE_KERNEL_TABLE(_sse3, _sse3, _sse2);

PRIM_RESIZE_DEFINE_ENTRIES(_sse3)
