// Level 2: SSE2. This file is compiled for the SSE2 instruction set.
#include "childdriver/primitives/level_entries.h"
#include "childdriver/primitives/simd_rows.h"

namespace {
using Level2 = prim::ORVA_LEVEL_NS::SimdRows<2>;
}  // namespace

PRIM_DEFINE_LEVEL_ENTRIES(Level2, _sse2)
PRIM_DEFINE_INTERLEAVE_8U_ENTRIES(Level2, _sse2)
