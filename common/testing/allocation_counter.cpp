/*
 * Routes each operator new defined here through TryAllocate, which calls Note before it takes
 * memory from malloc or posix_memalign. Note draws an index from one program-wide counter, and an
 * open AllocationCount turns that index into a slot for the size. NotCounted acts through a
 * thread-local flag, while FailingNew and the AllocationCount window are state of the whole
 * program, so a second window opened meanwhile would overwrite the first one's start and sizes.
 * With ORVA_RUNTIME_OWNS_NEW defined the operators drop out and only CountAllocation feeds the
 * counters.
 */
#include "common/testing/allocation_counter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

std::atomic<std::uint64_t> g_allocations{0};
// Plain thread-locals, constant-initialised: reading them from operator new
// allocates nothing, even while a thread starts or ends.
thread_local std::uint64_t t_allocations = 0;
thread_local bool t_notCounted = false;

// The open AllocationCount: the program's count where it began, and the sizes
// of its first allocations.
std::atomic<bool> g_recording{false};
std::atomic<std::uint64_t> g_windowStart{0};
// Slot i holds the size of the allocation i places after the window's start.
std::array<std::atomic<std::size_t>, 8> g_firstSizes{};

std::atomic<bool> g_failing{false};

void Note(std::size_t bytes) {
    if (t_notCounted) return;
    ++t_allocations;
    // The value before the increment is unique to this allocation, so two threads never write the
    // same slot of one window.
    const std::uint64_t index = g_allocations.fetch_add(1, std::memory_order_relaxed);
    // Acquire pairs with the release in the AllocationCount constructor: a thread that sees true
    // also sees the cleared sizes and the new start.
    if (!g_recording.load(std::memory_order_acquire)) return;
    // An allocation that began before the count opened has a smaller index and
    // wraps to a large offset here.
    const std::uint64_t offset = index - g_windowStart.load(std::memory_order_relaxed);
    // With a start of 100, index 102 lands in slot 2, while index 108 is counted but its size is
    // not kept.
    if (offset < g_firstSizes.size()) g_firstSizes[offset].store(bytes, std::memory_order_relaxed);
}

// Null when the allocation fails (or is made to fail).
[[maybe_unused]] void* TryAllocate(std::size_t bytes, std::size_t alignment) noexcept {
    Note(bytes);
    if (g_failing.load(std::memory_order_relaxed)) return nullptr;
    // malloc(0) may return null, which Allocate would take for a failure and throw.
    if (bytes == 0) bytes = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(bytes);
    void* p = nullptr;
    // posix_memalign accepts only powers of two that are multiples of sizeof(void*), hence the
    // lower bound.
    return ::posix_memalign(&p, std::max(alignment, sizeof(void*)), bytes) == 0 ? p : nullptr;
}

// Turns every null, real or forced by FailingNew, into the exception the throwing forms owe their
// callers.
[[maybe_unused]] void* Allocate(std::size_t bytes, std::size_t alignment) {
    if (void* p = TryAllocate(bytes, alignment)) return p;
    throw std::bad_alloc();
}

}  // namespace

#ifndef ORVA_RUNTIME_OWNS_NEW

// Seen by every library of the program. <new> declares most forms visible
// already; the sized deletes it declares only where the compiler uses them.
#define ORVA_REPLACEMENT __attribute__((visibility("default")))

namespace {
// Passing malloc's own alignment sends the plain forms down the malloc branch.
constexpr std::size_t kPlain = alignof(std::max_align_t);
std::size_t Value(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }
}  // namespace

ORVA_REPLACEMENT void* operator new(std::size_t bytes) { return Allocate(bytes, kPlain); }
ORVA_REPLACEMENT void* operator new[](std::size_t bytes) { return Allocate(bytes, kPlain); }
ORVA_REPLACEMENT void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return TryAllocate(bytes, kPlain);
}
ORVA_REPLACEMENT void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return TryAllocate(bytes, kPlain);
}
ORVA_REPLACEMENT void* operator new(std::size_t bytes, std::align_val_t alignment) {
    return Allocate(bytes, Value(alignment));
}
ORVA_REPLACEMENT void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return Allocate(bytes, Value(alignment));
}
ORVA_REPLACEMENT void* operator new(std::size_t bytes, std::align_val_t alignment,
                                    const std::nothrow_t&) noexcept {
    return TryAllocate(bytes, Value(alignment));
}
ORVA_REPLACEMENT void* operator new[](std::size_t bytes, std::align_val_t alignment,
                                      const std::nothrow_t&) noexcept {
    return TryAllocate(bytes, Value(alignment));
}

// Every block, aligned or not, came from malloc or posix_memalign.
ORVA_REPLACEMENT void operator delete(void* p) noexcept { std::free(p); }
ORVA_REPLACEMENT void operator delete[](void* p) noexcept { std::free(p); }
ORVA_REPLACEMENT void operator delete(void* p, std::size_t) noexcept { std::free(p); }
ORVA_REPLACEMENT void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
ORVA_REPLACEMENT void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
ORVA_REPLACEMENT void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
ORVA_REPLACEMENT void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
ORVA_REPLACEMENT void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
ORVA_REPLACEMENT void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
ORVA_REPLACEMENT void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
ORVA_REPLACEMENT void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
ORVA_REPLACEMENT void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}

#endif

namespace orva::testing {

std::uint64_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }
std::uint64_t ThreadAllocations() { return t_allocations; }
// Obeys NotCounted as operator new does, but g_failing has no effect here.
void CountAllocation(std::size_t bytes) { Note(bytes); }

// Keeping the earlier value lets scopes nest: when an inner one ends, the thread stays uncounted
// until the outer one ends.
NotCounted::NotCounted() : previous_(std::exchange(t_notCounted, true)) {}
NotCounted::~NotCounted() { t_notCounted = previous_; }

AllocationCount::AllocationCount() {
    for (auto& size : g_firstSizes) size.store(0, std::memory_order_relaxed);
    start_ = g_allocations.load(std::memory_order_relaxed);
    g_windowStart.store(start_, std::memory_order_relaxed);
    // Opens last; earlier, a concurrent Note could use the previous start or have its size wiped
    // by the clearing loop.
    g_recording.store(true, std::memory_order_release);
}

AllocationCount::~AllocationCount() { Stop(); }

std::uint64_t AllocationCount::Stop() {
    // Only the first call computes the result, so the destructor's call after an explicit Stop
    // leaves it as it was.
    if (!stopped_) {
        g_recording.store(false, std::memory_order_release);
        counted_ = g_allocations.load(std::memory_order_relaxed) - start_;
        stopped_ = true;
    }
    return counted_;
}

// Call it after Stop, since growing the text can itself allocate and be counted. Slots still zero
// are skipped; sizes 24 and 64 give "24 64 ".
std::string AllocationCount::FirstSizes() const {
    std::string text;
    for (const auto& size : g_firstSizes) {
        const std::size_t bytes = size.load(std::memory_order_relaxed);
        if (bytes != 0) text += std::to_string(bytes) + " ";
    }
    return text;
}

// Scopes must end in reverse order of opening, as each restores the program-wide flag it found.
FailingNew::FailingNew() : previous_(g_failing.exchange(true)) {}
FailingNew::~FailingNew() { g_failing.store(previous_); }

}  // namespace orva::testing
