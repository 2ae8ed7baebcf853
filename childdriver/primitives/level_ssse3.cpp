// Level 4: SSSE3. This file is compiled for the SSSE3 instruction set.
#include "childdriver/primitives/level_entries.h"
#include "childdriver/primitives/simd_rows.h"

namespace {
using Level4 = prim::ORVA_LEVEL_NS::SimdRows<4>;
}  // namespace

PRIM_DEFINE_LEVEL_ENTRIES(Level4, _ssse3)
PRIM_DEFINE_INTERLEAVE_8U_ENTRIES(Level4, _ssse3)
