// The public image primitives, each reached through the CPU dispatch; the
// list of them is prim_operations.h.
//
// Regions: pointer to the first sample of the region, signed row step in
// bytes, size in pixels. Planar sources are arrays of plane pointers sharing
// one step. All return a PrimStatus and write nothing when a check fails.
#pragma once

#include <cstdint>

#include "childdriver/primitives/prim_operations.h"
#include "childdriver/primitives/prim_types.h"

// One entry per line of the list, documented there.
#define PRIM_DECLARE_ENTRY(name, Fn, level1, avx2, params, args) PrimStatus prim_##name params;
PRIM_OPERATIONS(PRIM_DECLARE_ENTRY)
#undef PRIM_DECLARE_ENTRY
