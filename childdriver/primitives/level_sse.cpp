// Level 1: the results of level 0, computed on 64-bit words where that helps.
// The two 8-bit interleaves have no level-1 form; level 1 runs level 0's.
#include "childdriver/primitives/level_entries.h"
#include "childdriver/primitives/scalar_rows.h"

namespace {
using Level1 = prim::ORVA_LEVEL_NS::ScalarRows<1>;
}  // namespace

PRIM_DEFINE_LEVEL_ENTRIES(Level1, _sse)
