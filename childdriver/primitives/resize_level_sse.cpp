// Resize, level 1: single-precision linear 32f and cubic passes; the integer
// linear passes and the nearest kernels are those of level 0.
#include "childdriver/primitives/resize_level.h"

namespace {
using Linear32f =
    prim::resize::ORVA_LEVEL_NS::ScalarLinear<float, prim::resize::ORVA_LEVEL_NS::Single>;
using Cubic8u = prim::resize::ORVA_LEVEL_NS::SingleCubic<std::uint8_t, true>;
using Cubic16u = prim::resize::ORVA_LEVEL_NS::SingleCubic<std::uint16_t, true>;
using Cubic32f = prim::resize::ORVA_LEVEL_NS::SingleCubic<float, true>;
}  // namespace

PRIM_RESIZE_DEFINE_LINEAR_PASSES(32f, float, _sse, Linear32f)
PRIM_RESIZE_DEFINE_CUBIC_PASSES(8u, std::uint8_t, _sse, Cubic8u)
PRIM_RESIZE_DEFINE_CUBIC_PASSES(16u, std::uint16_t, _sse, Cubic16u)
PRIM_RESIZE_DEFINE_CUBIC_PASSES(32f, float, _sse, Cubic32f)

PRIM_RESIZE_DEFINE_PASS_SETS(_generic, _sse)

PRIM_RESIZE_DEFINE_LEVEL_KERNELS(_sse)

const PrimResizeKernelTable prim_resize_kernels_sse = PRIM_RESIZE_KERNEL_TABLE(_sse, _generic, _generic);

PRIM_RESIZE_DEFINE_ENTRIES(_sse)
