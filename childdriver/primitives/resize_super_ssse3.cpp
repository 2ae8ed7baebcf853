// Super-sampling reduction, level ssse3: the level's own 8-bit and 16-bit
// kernels, the reference float kernels, and the level's core.
// Long runs fold their two four-lane sums as two horizontal adds do. With
// the AVX2 kernels chosen the core runs the AVX2 table (resize_super.h).
#include "childdriver/primitives/resize_super_vector.h"

using Level =
    prim::resize::ORVA_LEVEL_NS::SuperLevel<prim::resize::ORVA_LEVEL_NS::SuperFold::kNeighbours,
                                            true, prim_zero_32f_ssse3, prim_malloc_8u_b,
                                            prim_malloc_32f>;

PRIM_SUPER_DEFINE_VECTOR_LEVEL_KERNELS(_ssse3, Level)
PRIM_SUPER_DEFINE_TABLE(_ssse3)
PRIM_SUPER_DEFINE_CORE(_ssse3, prim::resize::SuperKernelsLevel4())
