// Resize, level 4: SSSE3 (byte shuffles in the 8u linear and cubic row
// passes). This file is compiled for SSSE3.
// Nearest kernels and a few row passes are those of levels 2 and 3.
#include "childdriver/primitives/resize_simd_level.h"

namespace {
using Linear32f = prim::resize::ORVA_LEVEL_NS::VecLinear<float>;
}  // namespace

PRIM_RESIZE_DEFINE_VECTOR_PASSES(_ssse3, Linear32f)

namespace {
constexpr PrimLinearPasses<std::uint8_t> kLinear8u = PRIM_RESIZE_PASS_SET(linear, 8u, _ssse3);
constexpr PrimLinearPasses<std::uint16_t> kLinear16u{
    prim_resize_linear_row_16u_c1_ssse3, prim_resize_linear_row_16u_c3_sse3,
    prim_resize_linear_row_16u_c4_ssse3, prim_resize_linear_blend_16u_ssse3,
    prim_resize_linear_blend_16u_c3in4_ssse3};
constexpr PrimLinearPasses<float> kLinear32f{
    prim_resize_linear_row_32f_c1_ssse3, prim_resize_linear_row_32f_c3_sse2,
    prim_resize_linear_row_32f_c4_sse2, prim_resize_linear_blend_32f_ssse3,
    prim_resize_linear_blend_32f_c3in4_ssse3};
constexpr PrimCubicPasses<std::uint8_t> kCubic8u = PRIM_RESIZE_PASS_SET(cubic, 8u, _ssse3);
constexpr PrimCubicPasses<std::uint16_t> kCubic16u = PRIM_RESIZE_PASS_SET(cubic, 16u, _ssse3);
constexpr PrimCubicPasses<float> kCubic32f = PRIM_RESIZE_PASS_SET(cubic, 32f, _ssse3);
}  // namespace

PRIM_RESIZE_DEFINE_LEVEL_KERNELS(_ssse3)

const PrimResizeKernelTable prim_resize_kernels_ssse3 = PRIM_RESIZE_KERNEL_TABLE(_ssse3, _sse3, _sse2);

PRIM_RESIZE_DEFINE_ENTRIES(_ssse3)
