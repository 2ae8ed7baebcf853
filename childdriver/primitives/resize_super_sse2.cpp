// Super-sampling reduction, level sse2: the level's own 8-bit and 16-bit
// kernels, the reference float kernels, and the level's core.
#include "childdriver/primitives/resize_super_vector.h"

using Level =
    prim::resize::ORVA_LEVEL_NS::SuperLevel<prim::resize::ORVA_LEVEL_NS::SuperFold::kHalves, true,
                                            prim_zero_32f_sse2, prim_malloc_8u_b, prim_malloc_32f>;

PRIM_SUPER_DEFINE_VECTOR_LEVEL(_sse2, Level)
