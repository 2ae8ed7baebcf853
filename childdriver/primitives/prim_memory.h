// Aligned work blocks, the allocator table they pass through, and the zero
// fill and block copy of each processor level (called by name, not dispatched).
#pragma once

#include <cstddef>
#include <cstdint>

#include "childdriver/primitives/prim_types.h"

// The heap the primitive library allocates from. Only allocate and free are used.
struct PrimAllocHooks {
    void* (*allocate)(std::size_t bytes);
    void* (*allocateZeroed)(std::size_t count, std::size_t size);
    void* (*reallocate)(void* block, std::size_t bytes);
    void (*free)(void* block);
};

// Bound to the C run-time heap.
extern const PrimAllocHooks prim_alloc_hooks;

// Every block starts on this boundary.
inline constexpr std::size_t kPrimBlockAlignment = 32;
// Bytes asked for beyond the payload: room to align and to keep the raw
// pointer (8 bytes on 64-bit) just before the block.
inline constexpr std::size_t kPrimBlockOverhead = kPrimBlockAlignment + sizeof(void*);

// Each returns a 32-byte aligned block of n elements, or null when n <= 0 or
// the heap fails. Release with prim_free.
std::uint8_t* prim_malloc_8u(std::int32_t n);
std::uint8_t* prim_malloc_8u_b(std::int32_t n);
std::uint16_t* prim_malloc_16u(std::int32_t n);
std::int16_t* prim_malloc_16s(std::int32_t n);
std::int32_t* prim_malloc_32s(std::int32_t n);
float* prim_malloc_32f(std::int32_t n);

// Releases a block of the family above; null is ignored.
void prim_free(void* block);

// Zero fill of nBytes bytes and block copy of n 32-bit elements, one per level.
using PrimZeroFn = PrimStatus(void* dst, std::int32_t nBytes);
using PrimBlockCopyFn = PrimStatus(const void* src, void* dst, std::int32_t n);

PrimZeroFn prim_zero_32f_generic, prim_zero_32f_sse, prim_zero_32f_sse2, prim_zero_32f_sse3,
    prim_zero_32f_ssse3;
PrimBlockCopyFn prim_copy_32f_generic, prim_copy_32f_sse, prim_copy_32f_sse2, prim_copy_32f_sse3,
    prim_copy_32f_ssse3;
