// Ownership of a block from the primitive library's allocator.
#pragma once

#include <cstdint>
#include <memory>

#include "childdriver/primitives/prim_memory.h"

namespace CV {

struct PrimBlockFree {
    void operator()(void* block) const { prim_free(block); }
};

using PrimBytes = std::unique_ptr<std::uint8_t, PrimBlockFree>;

// bytes bytes from the primitive allocator, or null when they cannot be had
// (also for 0 or more than the allocator takes).
PrimBytes AllocatePrimBytes(std::uint64_t bytes);

}  // namespace CV
