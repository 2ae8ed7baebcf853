// Level 3: SSE3. This file is compiled for the SSE3 instruction set.
#include "childdriver/primitives/level_entries.h"
#include "childdriver/primitives/simd_rows.h"

namespace {
using Level3 = prim::ORVA_LEVEL_NS::SimdRows<3>;
}  // namespace

PRIM_DEFINE_LEVEL_ENTRIES(Level3, _sse3)
PRIM_DEFINE_INTERLEAVE_8U_ENTRIES(Level3, _sse3)
