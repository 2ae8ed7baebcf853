// Super-sampling reduction, level sse3: the level's own 8-bit and 16-bit
// kernels, the reference float kernels, and the level's core.
// Level 2's arithmetic, on work buffers from the prefetching allocators.
#include "childdriver/primitives/resize_super_vector.h"

using Level =
    prim::resize::ORVA_LEVEL_NS::SuperLevel<prim::resize::ORVA_LEVEL_NS::SuperFold::kHalves, true,
                                            prim_zero_32f_sse3, prim_malloc_8u, prim_malloc_32s>;

PRIM_SUPER_DEFINE_VECTOR_LEVEL(_sse3, Level)
