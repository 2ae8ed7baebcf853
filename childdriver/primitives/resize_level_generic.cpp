// Resize, level 0: the reference. Linear 32f and cubic in double precision.
#include "childdriver/primitives/resize_level.h"

namespace {
using prim::resize::ORVA_LEVEL_NS::Extended;
using Linear8u = prim::resize::ORVA_LEVEL_NS::ScalarLinear<std::uint8_t, Extended>;
using Linear16u = prim::resize::ORVA_LEVEL_NS::ScalarLinear<std::uint16_t, Extended>;
using Linear32f = prim::resize::ORVA_LEVEL_NS::ScalarLinear<float, Extended>;
using Cubic8u = prim::resize::ORVA_LEVEL_NS::ExtendedCubic<std::uint8_t>;
using Cubic16u = prim::resize::ORVA_LEVEL_NS::ExtendedCubic<std::uint16_t>;
using Cubic32f = prim::resize::ORVA_LEVEL_NS::ExtendedCubic<float>;
}  // namespace

// The 8u and 16u linear passes defined here also serve level 1, whose pass sets name them with the
// _generic suffix. A change to their arithmetic therefore alters the results of both levels, while
// the 32f linear and the cubic passes below are used by level 0 alone.
PRIM_RESIZE_DEFINE_LINEAR_PASSES(8u, std::uint8_t, _generic, Linear8u)
PRIM_RESIZE_DEFINE_LINEAR_PASSES(16u, std::uint16_t, _generic, Linear16u)
PRIM_RESIZE_DEFINE_LINEAR_PASSES(32f, float, _generic, Linear32f)
PRIM_RESIZE_DEFINE_CUBIC_PASSES(8u, std::uint8_t, _generic, Cubic8u)
PRIM_RESIZE_DEFINE_CUBIC_PASSES(16u, std::uint16_t, _generic, Cubic16u)
PRIM_RESIZE_DEFINE_CUBIC_PASSES(32f, float, _generic, Cubic32f)

PRIM_RESIZE_DEFINE_PASS_SETS(_generic, _generic)

PRIM_RESIZE_DEFINE_NN_KERNELS(8u, std::uint8_t, _generic)
PRIM_RESIZE_DEFINE_NN_KERNELS(16u, std::uint16_t, _generic)
PRIM_RESIZE_DEFINE_NN_KERNELS(32f, float, _generic)
PRIM_RESIZE_DEFINE_NN_C4_KERNELS(_generic)
PRIM_RESIZE_DEFINE_LEVEL_KERNELS(_generic)

const PrimResizeKernelTable prim_resize_kernels_generic =
    PRIM_RESIZE_KERNEL_TABLE(_generic, _generic, _generic);

// Pastes the suffix to pick prim_resize_kernels_generic as the table of this core. Only 8u and 16u
// get a one-channel entry; 32f images are reached through prim_resize_core_generic itself.
PRIM_RESIZE_DEFINE_ENTRIES(_generic)
