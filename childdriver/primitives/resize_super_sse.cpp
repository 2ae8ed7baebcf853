// Super-sampling reduction, level sse: the level's own 8-bit and 16-bit
// kernels, the reference float kernels, and the level's core.
// Level 1 runs one sample at a time but for the long runs, which use SSE's
// four-lane adds.
#include "childdriver/primitives/resize_super_vector.h"

using Level =
    prim::resize::ORVA_LEVEL_NS::SuperLevel<prim::resize::ORVA_LEVEL_NS::SuperFold::kHalves, false,
                                            prim_zero_32f_sse, prim_malloc_8u_b, prim_malloc_32f>;

PRIM_SUPER_DEFINE_VECTOR_LEVEL(_sse, Level)
