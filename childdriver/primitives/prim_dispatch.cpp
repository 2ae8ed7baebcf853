// The dispatch table and the public entries that go through it, both made
// from the list of operations (prim_operations.h).
#include "childdriver/primitives/prim_dispatch.h"

#include <type_traits>

#include "childdriver/primitives/prim_ops.h"

// A row: levels 0 to 4, then the AVX2 column.
#define PRIM_FILL_ROW(name, Fn, level1, avx2, params, args)                         \
    .name = {prim_##name##_generic, PRIM_LEVEL1_##level1(name), prim_##name##_sse2, \
             prim_##name##_sse3,    prim_##name##_ssse3,        PRIM_AVX2_##avx2(name)},

const PrimDispatchTable prim_dispatch_table{PRIM_OPERATIONS(PRIM_FILL_ROW)};

// An entry reads its row's column once and passes its arguments unchanged.
#define PRIM_DEFINE_ENTRY(name, Fn, level1, avx2, params, args)                                 \
    static_assert(std::is_same_v<decltype(prim_##name), Fn>, "the list's parameters are Fn's"); \
    PrimStatus prim_##name params {                                                             \
        return PrimDispatch(prim_dispatch_table.name, PRIM_UNPAREN args);                       \
    }

PRIM_OPERATIONS(PRIM_DEFINE_ENTRY)
