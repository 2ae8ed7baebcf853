// Aligned allocation over the allocator table, and the cache-size probe.
#include "childdriver/primitives/prim_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "childdriver/primitives/alloc_hooks.h"
#include "childdriver/primitives/cache_descriptors.h"
#include "childdriver/primitives/prim_cpu.h"
#include "platform/cpu/cpuid_source.h"

// Allocates aligned blocks through a replaceable allocator table and estimates the cache size from
// CPUID leaf 2. The typed allocators share one routine that stores the heap's own pointer just
// before the block, where the release finds it. Both go through the table current at that moment,
// so a block must be released under a table whose free matches its allocate.
const PrimAllocHooks prim_alloc_hooks{&std::malloc, &std::calloc, &std::realloc, &std::free};

namespace prim {
namespace {

std::atomic<const PrimAllocHooks*>& HooksSlot() {
    static std::atomic<const PrimAllocHooks*> slot{&prim_alloc_hooks};
    return slot;
}

enum class Prefetch { kNo, kYes };

// Requests n * elementSize + overhead bytes, in 64 bits; a count that does not
// fit is an allocation failure, never a short block.
void* AllocateAligned(std::int32_t n, std::size_t elementSize, Prefetch prefetch) {
    if (n <= 0) return nullptr;
    const std::uint64_t payload = static_cast<std::uint64_t>(n) * elementSize;
    // Subtracting from the maximum keeps the test itself from wrapping.
    if (payload > std::numeric_limits<std::size_t>::max() - kPrimBlockOverhead) return nullptr;
    auto* raw = static_cast<std::uint8_t*>(CurrentAllocHooks().allocate(payload + kPrimBlockOverhead));
    if (raw == nullptr) return nullptr;
    // Rounding raw + 39 down to 32 puts the block 8 to 39 bytes past raw, so the pointer fits
    // before it and the payload fits after it. For raw = 0x1018 the sum is 0x103F and the block
    // 0x1020, which leaves exactly 8 bytes.
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(raw) + kPrimBlockOverhead - 1;
    std::uint8_t* block = raw + ((first & ~(kPrimBlockAlignment - 1)) - reinterpret_cast<std::uintptr_t>(raw));
    std::memcpy(block - sizeof(void*), &raw, sizeof(void*));
    if (prefetch == Prefetch::kYes) __builtin_prefetch(block + 128);
    return block;
}

}  // namespace

const PrimAllocHooks& CurrentAllocHooks() { return *HooksSlot().load(std::memory_order_acquire); }

// The slot is shared by all threads and keeps only the address, so hooks must outlive the scope.
// Scopes must end in reverse order, since each one restores the table it replaced.
ScopedAllocHooks::ScopedAllocHooks(const PrimAllocHooks& hooks)
    : previous_(HooksSlot().exchange(&hooks, std::memory_order_acq_rel)) {}

ScopedAllocHooks::~ScopedAllocHooks() { HooksSlot().store(previous_, std::memory_order_release); }

bool Leaf2Descriptors::Contains(std::uint8_t d) const {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] == d) return true;
    }
    return false;
}

Leaf2Descriptors ReadLeaf2Descriptors() {
    Leaf2Descriptors out;
    const orva::cpu::CpuidRegs r = orva::cpu::CurrentCpuid().Query(2);
    // Only the form whose low byte is 1 is decoded; otherwise the list stays empty.
    if ((r.eax & 0xFFU) != 1) return out;
    const std::uint32_t regs[4] = {r.eax, r.ebx, r.ecx, r.edx};
    for (int reg = 0; reg < 4; ++reg) {
        if ((regs[reg] & 0x80000000U) != 0) continue;  // no descriptors in this register
        // Byte 0 of EAX is that count, not a descriptor, so at most 3 + 12 = 15 bytes are stored.
        for (int b = (reg == 0 ? 1 : 0); b < 4; ++b) {
            out.bytes[out.count++] = static_cast<std::uint8_t>(regs[reg] >> (8 * b));
        }
    }
    return out;
}

}  // namespace prim

std::uint8_t* prim_malloc_8u(std::int32_t n) {
    return static_cast<std::uint8_t*>(prim::AllocateAligned(n, 1, prim::Prefetch::kYes));
}
std::uint8_t* prim_malloc_8u_b(std::int32_t n) {
    return static_cast<std::uint8_t*>(prim::AllocateAligned(n, 1, prim::Prefetch::kNo));
}
std::uint16_t* prim_malloc_16u(std::int32_t n) {
    return static_cast<std::uint16_t*>(prim::AllocateAligned(n, 2, prim::Prefetch::kYes));
}
std::int16_t* prim_malloc_16s(std::int32_t n) {
    return static_cast<std::int16_t*>(prim::AllocateAligned(n, 2, prim::Prefetch::kNo));
}
std::int32_t* prim_malloc_32s(std::int32_t n) {
    return static_cast<std::int32_t*>(prim::AllocateAligned(n, 4, prim::Prefetch::kYes));
}
float* prim_malloc_32f(std::int32_t n) {
    return static_cast<float*>(prim::AllocateAligned(n, 4, prim::Prefetch::kNo));
}

void prim_free(void* block) {
    if (block == nullptr) return;
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<std::uint8_t*>(block) - sizeof(void*), sizeof(void*));
    prim::CurrentAllocHooks().free(raw);
}

std::optional<std::uint64_t> prim_probe_cache_size() {
    if (!prim_is_genuine_intel()) return std::nullopt;
    const prim::Leaf2Descriptors found = prim::ReadLeaf2Descriptors();
    // Table order decides when several descriptors match, not the order in which the processor
    // reports them.
    for (const prim::CacheDescriptor& e : prim::kCacheDescriptors) {
        if (found.Contains(e.descriptor)) return prim::CacheBytesOfCode(e.sizeCode);
    }
    return std::nullopt;
}

// False when the size is unknown. The divisor must not be zero; with a 1048576-byte cache and
// divisor 4, the answer turns true at 262144 bytes. CPUID is queried on each call.
bool prim::CacheSaysStream(std::uint64_t bytes, std::uint64_t divisor) {
    const std::optional<std::uint64_t> size = prim_probe_cache_size();
    return size.has_value() && bytes >= *size / divisor;
}
