// Counts the heap allocations of a whole program through its replacement of
// the global operator new (every form: plain, array, nothrow, aligned), for
// test programs and benchmarks that show a path allocates nothing. A program
// gets the replacement by linking the object library orva_allocation_counter;
// it serves the whole program, so a suite that counts is a program of its own.
//
// clang's and gcc's ThreadSanitizer link their own operator new into the
// program, so there this file replaces nothing (ORVA_RUNTIME_OWNS_NEW is
// defined and kCountsAllocations is false): operator new is not counted, so
// a check that a path allocates nothing holds trivially there, and new never
// fails on purpose (a test that needs a failing new skips without it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__SANITIZE_THREAD__)
#define ORVA_RUNTIME_OWNS_NEW 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVA_RUNTIME_OWNS_NEW 1
#endif
#endif

namespace orva::testing {

#ifdef ORVA_RUNTIME_OWNS_NEW
inline constexpr bool kCountsAllocations = false;
#else
inline constexpr bool kCountsAllocations = true;
#endif

// Allocations of the program since it started, leaving out those of threads
// inside a NotCounted scope.
std::uint64_t Allocations();
// Allocations of the calling thread since it started, outside NotCounted.
std::uint64_t ThreadAllocations();
// Counts an allocation made outside operator new (another allocator a test
// routes through its own hooks), as operator new counts its own.
void CountAllocation(std::size_t bytes);

// Leaves the calling thread's allocations out of every count for one scope
// (a test's own bookkeeping, or the thread that steps a simulation while the
// count is about other threads).
class NotCounted {
public:
    NotCounted();
    ~NotCounted();
    NotCounted(const NotCounted&) = delete;
    NotCounted& operator=(const NotCounted&) = delete;

private:
    bool previous_;
};

// Counts the allocations of the program from construction until Stop, and
// keeps the sizes of the first few for a failure message. One count at a time.
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    // Ends the count (a second call changes nothing); the allocations counted.
    std::uint64_t Stop();
    // The sizes in bytes of the first allocations counted, for a message.
    std::string FirstSizes() const;

private:
    std::uint64_t start_;
    std::uint64_t counted_ = 0;
    bool stopped_ = false;
};

// Makes every operator new of the program fail for one scope: the throwing
// forms throw std::bad_alloc, the nothrow forms give null. The failed
// attempts are counted.
class FailingNew {
public:
    FailingNew();
    ~FailingNew();
    FailingNew(const FailingNew&) = delete;
    FailingNew& operator=(const FailingNew&) = delete;

private:
    bool previous_;
};

}  // namespace orva::testing
