// Level 0: the portable reference implementations.
#include "childdriver/primitives/level_entries.h"
#include "childdriver/primitives/scalar_rows.h"

namespace {
using Level0 = prim::ORVA_LEVEL_NS::ScalarRows<0>;
}  // namespace

PRIM_DEFINE_LEVEL_ENTRIES(Level0, _generic)
PRIM_DEFINE_INTERLEAVE_8U_ENTRIES(Level0, _generic)
