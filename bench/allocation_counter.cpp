/*
 * Counts calls of the replaced operator new, program-wide and per thread, and serves them from
 * malloc.
 */
#include "bench/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> g_allocations{0};
thread_local std::uint64_t t_allocations = 0;
}  // namespace

void* operator new(std::size_t bytes) {
    // Counted before malloc runs, so a request that ends in bad_alloc counts too.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
    // malloc(0) may return null, which would throw here, so zero bytes become one.
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace bench {

std::uint64_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }
std::uint64_t ThreadAllocations() { return t_allocations; }

}  // namespace bench
