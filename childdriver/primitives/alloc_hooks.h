// Test seam: routes the primitive library's allocations through another
// allocator table, so a test can count requests or make them fail.
#pragma once

#include "childdriver/primitives/prim_memory.h"

namespace prim {

// The table in force: prim_alloc_hooks unless a test installed another.
const PrimAllocHooks& CurrentAllocHooks();

class ScopedAllocHooks {
public:
    explicit ScopedAllocHooks(const PrimAllocHooks& hooks);
    ~ScopedAllocHooks();
    ScopedAllocHooks(const ScopedAllocHooks&) = delete;
    ScopedAllocHooks& operator=(const ScopedAllocHooks&) = delete;

private:
    const PrimAllocHooks* previous_;
};

}  // namespace prim
