/*
 * Turns a 64-bit byte count into an owning block, refusing zero and counts that a signed 32-bit
 * size cannot carry.
 */
#include "childdriver/filters/prim_block.h"

#include <limits>

namespace CV {

// The check comes before the cast: a larger count would be narrowed to a wrong or negative size.
PrimBytes AllocatePrimBytes(std::uint64_t bytes) {
    if (bytes == 0 || bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return nullptr;
    return PrimBytes(prim_malloc_8u(static_cast<std::int32_t>(bytes)));
}

}  // namespace CV
