// Executive pool: tagged allocations from non-paged and paged pool. The tag
// is checked at free; blocks are counted per tag and per driver, and tests can
// make the n-th allocation of a tag fail.
#pragma once

#include <cstddef>
#include <string>
#include <vector>
#include "platform/wdm/where.h"

#include "platform/wdm/types.h"

namespace orva::wdm {

enum POOL_TYPE { NonPagedPool = 0, PagedPool = 1, NonPagedPoolNx = 512 };

// A zero-filled block, or null when the pool is exhausted (an injected
// failure). Paged pool only at PASSIVE_LEVEL.
PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag, Where where = Where::Here());
// Frees a block; a block of another tag, or no block of the pool, is reported.
void ExFreePoolWithTag(PVOID block, ULONG tag, Where where = Where::Here());
void ExFreePool(PVOID block, Where where = Where::Here());

// Blocks in use, per tag and driver.
struct PoolUsage {
    ULONG tag;
    std::string driver;  // empty for allocations outside any driver's code
    std::size_t blocks;
    std::size_t bytes;
    std::string firstPlace;  // where the oldest of them was allocated
};
std::vector<PoolUsage> PoolInUse();

// Makes the n-th allocation (1 = the next) of tag fail, once.
void FailPoolAllocation(ULONG tag, unsigned n);
// Forgets injected failures.
void ClearPoolFailures();

// Frees every block still allocated (teardown, after the leak report).
void ReleaseAllPool();

}  // namespace orva::wdm
