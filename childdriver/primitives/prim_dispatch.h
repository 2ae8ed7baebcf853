// CPU dispatch of the public primitives.
//
// Every public operation has one row in prim_dispatch_table: an array of five
// implementations, indexed by processor level (0 generic ... 4 SSSE3), and a
// sixth column with the AVX2 kernels that level 4 runs when the processor has
// AVX2. An entry reads its column once (prim_dispatch_column) and calls it
// with its arguments unchanged. The table is constant.
//
// Adding an operation: declare its
// five implementations in prim_levels.h style, add a PrimLevelTable member at
// its row in PrimDispatchTable, fill it in prim_dispatch.cpp, and define the
// public entry there as `return PrimDispatch(prim_dispatch_table.row, args...)`.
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

// Rows in table order.
struct PrimDispatchTable {
    PrimLevelTable<PrimInterleave8uFn> interleave_8u_p4;                 // row 0
    PrimLevelTable<PrimInterleave8uFn> interleave_8u_p3;                 // row 1
    PrimLevelTable<PrimResize8uFn> resize_8u_c1;                         // row 2
    PrimLevelTable<PrimAddScaled8uFn> add_scaled_8u_c1_inplace;          // row 3
    PrimLevelTable<PrimShiftInplace8uFn> shift_right_8u_c1_inplace;      // row 4
    PrimLevelTable<PrimInterleave16uFn> interleave_16u_p3;               // row 5
    PrimLevelTable<PrimResize16uFn> resize_16u_c1;                       // row 6
    PrimLevelTable<PrimAddScaled16uFn> add_scaled_16u_c1_inplace;        // row 7
    PrimLevelTable<PrimShiftInplace16uFn> shift_right_16u_c1_inplace;    // row 8
    PrimLevelTable<PrimLut8uCnFn> lut_8u_c4_inplace;                     // row 9
    PrimLevelTable<PrimLut8uCnFn> lut_8u_c3_inplace;                     // row 10
    PrimLevelTable<PrimLut8uC1Fn> lut_8u_c1_inplace;                     // row 11
    PrimLevelTable<PrimLut16uCnFn> lut_16u_c3_inplace;                   // row 12
    PrimLevelTable<PrimLut16uC1Fn> lut_16u_c1_inplace;                   // row 13
};

extern const PrimDispatchTable prim_dispatch_table;
