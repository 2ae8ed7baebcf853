// CPU dispatch of the public primitives.
//
// Every public operation has one row in prim_dispatch_table: an array of five
// implementations, indexed by processor level (0 generic ... 4 SSSE3), and a
// sixth column with the AVX2 kernels that level 4 runs when the processor has
// AVX2. An entry reads its column once (prim_dispatch_column) and calls it
// with its arguments unchanged. The table is constant.
//
// The rows, their columns and the public entries all come from the list in
// prim_operations.h, which says how to add an operation or a level's kernel.
#pragma once

#include <array>

#include "childdriver/primitives/prim_cpu.h"
#include "childdriver/primitives/prim_levels.h"

template <class Fn>
using PrimLevelTable = std::array<Fn*, kPrimDispatchColumns>;

template <class Fn, class... Args>
inline PrimStatus PrimDispatch(const PrimLevelTable<Fn>& row, Args... args) {
    return row[prim_dispatch_column()](args...);
}

// Rows in table order, one per line of the list.
#define PRIM_DISPATCH_ROW(name, Fn, level1, avx2, params, args) PrimLevelTable<Fn> name;
struct PrimDispatchTable {
    PRIM_OPERATIONS(PRIM_DISPATCH_ROW)
};
#undef PRIM_DISPATCH_ROW

extern const PrimDispatchTable prim_dispatch_table;
