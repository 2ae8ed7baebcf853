// The allocation counter that test programs and benchmarks link: every form
// of operator new is counted once and gives memory its delete frees, a
// failing new fails each form the way that form reports it, and the counts
// leave out what they should.
#include "common/testing/allocation_counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>

namespace orva::testing {
namespace {

constexpr std::size_t kBytes = 24;
constexpr std::align_val_t kAlignment{256};

// One form of operator new with the matching form of delete. The sized forms
// of delete exist where the compiler uses them (clang before 19 does not by
// default); the counter replaces them either way.
struct Form {
    const char* name;
    bool nothrow;
    std::size_t alignment;  // 0: the default alignment
    void* (*allocate)();
    void (*release)(void*);
};

const Form kForms[] = {
    {"plain", false, 0, [] { return ::operator new(kBytes); },
     [](void* p) { ::operator delete(p); }},
#ifdef __cpp_sized_deallocation
    {"plain with sized delete", false, 0, [] { return ::operator new(kBytes); },
     [](void* p) { ::operator delete(p, kBytes); }},
#endif
    {"array", false, 0, [] { return ::operator new[](kBytes); },
     [](void* p) { ::operator delete[](p); }},
#ifdef __cpp_sized_deallocation
    {"array with sized delete", false, 0, [] { return ::operator new[](kBytes); },
     [](void* p) { ::operator delete[](p, kBytes); }},
#endif
    {"nothrow", true, 0, [] { return ::operator new(kBytes, std::nothrow); },
     [](void* p) { ::operator delete(p, std::nothrow); }},
    {"nothrow array", true, 0, [] { return ::operator new[](kBytes, std::nothrow); },
     [](void* p) { ::operator delete[](p, std::nothrow); }},
    {"aligned", false, 256, [] { return ::operator new(kBytes, kAlignment); },
     [](void* p) { ::operator delete(p, kAlignment); }},
#ifdef __cpp_sized_deallocation
    {"aligned with sized delete", false, 256, [] { return ::operator new(kBytes, kAlignment); },
     [](void* p) { ::operator delete(p, kBytes, kAlignment); }},
#endif
    {"aligned array", false, 256, [] { return ::operator new[](kBytes, kAlignment); },
     [](void* p) { ::operator delete[](p, kAlignment); }},
#ifdef __cpp_sized_deallocation
    {"aligned array with sized delete", false, 256,
     [] { return ::operator new[](kBytes, kAlignment); },
     [](void* p) { ::operator delete[](p, kBytes, kAlignment); }},
#endif
    {"aligned nothrow", true, 256, [] { return ::operator new(kBytes, kAlignment, std::nothrow); },
     [](void* p) { ::operator delete(p, kAlignment, std::nothrow); }},
    {"aligned nothrow array", true, 256,
     [] { return ::operator new[](kBytes, kAlignment, std::nothrow); },
     [](void* p) { ::operator delete[](p, kAlignment, std::nothrow); }},
};

class AllocationCounter : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override {
        if (!kCountsAllocations) GTEST_SKIP() << "operator new is the runtime's here";
    }
};

TEST_P(AllocationCounter, CountsEachAllocationOnceAndGivesUsableMemory) {
    const Form& form = GetParam();
    AllocationCount count;
    const std::uint64_t thread = ThreadAllocations();
    void* p = form.allocate();
    const std::uint64_t counted = count.Stop();
    EXPECT_EQ(ThreadAllocations() - thread, 1u);
    ASSERT_NE(p, nullptr);
    if (form.alignment != 0) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % form.alignment, 0u);
    std::memset(p, 0x5A, kBytes);  // AddressSanitizer checks the block is whole
    form.release(p);               // ... and that this delete matches it
    EXPECT_EQ(counted, 1u);
    EXPECT_EQ(count.FirstSizes(), std::to_string(kBytes) + " ");
}

TEST_P(AllocationCounter, FailingNewFailsTheWayTheFormReportsIt) {
    const Form& form = GetParam();
    AllocationCount count;
    {
        const FailingNew failing;
        if (form.nothrow) {
            EXPECT_EQ(form.allocate(), nullptr);
        } else {
            EXPECT_THROW(form.allocate(), std::bad_alloc);
        }
    }
    EXPECT_EQ(count.Stop(), 1u);  // the failed attempt counts
    // New works again once the scope ends.
    void* p = form.allocate();
    ASSERT_NE(p, nullptr);
    form.release(p);
}

INSTANTIATE_TEST_SUITE_P(Forms, AllocationCounter, ::testing::ValuesIn(kForms),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

TEST(AllocationCount, CountsOtherThreadsButNotThoseLeftOut) {
    if (!kCountsAllocations) GTEST_SKIP() << "operator new is the runtime's here";
    const auto allocateOnce = [] { delete new int(7); };
    std::uint64_t others = 0;
    std::uint64_t leftOut = 0;
    {
        AllocationCount count;
        std::thread other([&] {
            const std::uint64_t before = ThreadAllocations();
            allocateOnce();
            others = ThreadAllocations() - before;
        });
        other.join();
        EXPECT_EQ(others, 1u);
        EXPECT_GE(count.Stop(), 1u);  // the thread's start may allocate too
    }
    {
        AllocationCount count;
        {
            const NotCounted bookkeeping;
            const std::uint64_t before = ThreadAllocations();
            allocateOnce();
            leftOut = ThreadAllocations() - before;
        }
        const std::uint64_t thread = ThreadAllocations();
        allocateOnce();  // counted again once the scope ends
        EXPECT_EQ(ThreadAllocations() - thread, 1u);
        EXPECT_EQ(count.Stop(), 1u) << count.FirstSizes();
        EXPECT_EQ(leftOut, 0u);
    }
}

TEST(AllocationCount, KeepsTheFirstSizesAndStopsOnce) {
    if (!kCountsAllocations) GTEST_SKIP() << "operator new is the runtime's here";
    AllocationCount count;
    for (std::size_t bytes = 1; bytes <= 10; ++bytes) ::operator delete(::operator new(bytes));
    CountAllocation(99);  // an allocator of the test's own
    const std::uint64_t counted = count.Stop();
    ::operator delete(::operator new(5));
    EXPECT_EQ(counted, 11u);
    EXPECT_EQ(count.Stop(), 11u);
    EXPECT_EQ(count.FirstSizes(), "1 2 3 4 5 6 7 8 ");
}

TEST(AllocationCount, AllocationsCountTheWholeProgram) {
    if (!kCountsAllocations) GTEST_SKIP() << "operator new is the runtime's here";
    const std::uint64_t before = Allocations();
    ::operator delete[](::operator new[](3));
    CountAllocation(3);
    EXPECT_EQ(Allocations() - before, 2u);
}

}  // namespace
}  // namespace orva::testing
