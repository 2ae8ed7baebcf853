/*
 * Tests the aligned allocation functions and the block zero and copy functions. The allocation
 * tests route heap calls through HeapLog, whose static members record requests and addresses and
 * can simulate a failing heap; that state is shared, so each of these tests calls Reset first. The
 * block sweep places random images at varied offsets and compares whole buffers, so stray writes
 * show up. The last test repeats large transfers under fake processors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "childdriver/primitives/alloc_hooks.h"
#include "childdriver/primitives/prim_memory.h"
#include "childdriver/primitives/tests/prim_test_support.h"

using prim_test::Image;
using prim_test::RunnableLevels;

namespace {

// Records what the library asks of the heap; can be told to fail.
struct HeapLog {
    static inline std::vector<std::size_t> requests;
    static inline void* lastRaw = nullptr;
    static inline void* lastFreed = nullptr;
    static inline bool fail = false;

    static void* Allocate(std::size_t n) {
        // Logged before the failure check, so a refused request still shows its size.
        requests.push_back(n);
        if (fail) return nullptr;
        lastRaw = std::malloc(n);
        return lastRaw;
    }
    static void Free(void* p) {
        lastFreed = p;
        std::free(p);
    }
    static void Reset() {
        requests.clear();
        lastRaw = lastFreed = nullptr;
        fail = false;
    }
};

const PrimAllocHooks kLoggingHooks{&HeapLog::Allocate, &std::calloc, &std::realloc, &HeapLog::Free};

// Indexed by level, so the order has to follow the level numbers, from generic at 0 to SSSE3 at 4.
constexpr PrimZeroFn* kZero[] = {prim_zero_32f_generic, prim_zero_32f_sse, prim_zero_32f_sse2,
                                 prim_zero_32f_sse3, prim_zero_32f_ssse3};
constexpr PrimBlockCopyFn* kCopy[] = {prim_copy_32f_generic, prim_copy_32f_sse, prim_copy_32f_sse2,
                                      prim_copy_32f_sse3, prim_copy_32f_ssse3};

}  // namespace

TEST(AlignedMemory, BlocksAreAlignedAndKeepTheRawPointerBeforeThem) {
    HeapLog::Reset();
    prim::ScopedAllocHooks hooks(kLoggingHooks);
    struct Case {
        const char* name;
        void* (*alloc)(std::int32_t);
        std::size_t elementSize;
    };
    const Case cases[] = {
        {"8u", [](std::int32_t n) -> void* { return prim_malloc_8u(n); }, 1},
        {"8u_b", [](std::int32_t n) -> void* { return prim_malloc_8u_b(n); }, 1},
        {"16u", [](std::int32_t n) -> void* { return prim_malloc_16u(n); }, 2},
        {"16s", [](std::int32_t n) -> void* { return prim_malloc_16s(n); }, 2},
        {"32s", [](std::int32_t n) -> void* { return prim_malloc_32s(n); }, 4},
        {"32f", [](std::int32_t n) -> void* { return prim_malloc_32f(n); }, 4},
    };
    for (const Case& c : cases) {
        for (std::int32_t n : {1, 3, 64, 1001}) {
            SCOPED_TRACE(std::string(c.name) + " n=" + std::to_string(n));
            // Cleared per block so that requests[0] belongs to this allocation.
            HeapLog::requests.clear();
            void* p = c.alloc(n);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(HeapLog::requests.size(), 1u);
            EXPECT_EQ(HeapLog::requests[0], n * c.elementSize + kPrimBlockOverhead);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u);
            void* stored = nullptr;
            // The address the heap returned sits in the bytes right before the block; prim_free is
            // expected to hand that address to the hook, not p.
            std::memcpy(&stored, static_cast<char*>(p) - sizeof(void*), sizeof(void*));
            EXPECT_EQ(stored, HeapLog::lastRaw);
            auto* raw = static_cast<char*>(HeapLog::lastRaw);
            EXPECT_GE(static_cast<char*>(p), raw + sizeof(void*));
            EXPECT_LE(static_cast<char*>(p) + n * c.elementSize, raw + HeapLog::requests[0]);
            std::memset(p, 0xAB, n * c.elementSize);  // the whole payload is ours
            // Freeing after the payload was overwritten also shows that filling it left the stored
            // raw pointer intact.
            prim_free(p);
            EXPECT_EQ(HeapLog::lastFreed, HeapLog::lastRaw);
        }
    }
}

TEST(AlignedMemory, BadCountsAndHeapFailureGiveNull) {
    HeapLog::Reset();
    prim::ScopedAllocHooks hooks(kLoggingHooks);
    EXPECT_EQ(prim_malloc_8u(0), nullptr);
    EXPECT_EQ(prim_malloc_32f(-5), nullptr);
    EXPECT_TRUE(HeapLog::requests.empty()) << "no heap request for a bad count";
    HeapLog::fail = true;
    EXPECT_EQ(prim_malloc_16u(10), nullptr);
    // Reset left lastFreed null, so the check below holds both when prim_free skips the hook and
    // when it passes the null on.
    prim_free(nullptr);
    EXPECT_EQ(HeapLog::lastFreed, nullptr);
}

TEST(AlignedMemory, LargestCountIsRequestedIn64Bits) {
    HeapLog::Reset();
    // The refusal avoids a real request of about 8 GB. The count times four is 8589934588, which
    // does not fit in 32 bits, so the logged size reveals a product that wrapped.
    HeapLog::fail = true;
    prim::ScopedAllocHooks hooks(kLoggingHooks);
    EXPECT_EQ(prim_malloc_32f(0x7FFFFFFF), nullptr);
    ASSERT_EQ(HeapLog::requests.size(), 1u);
    EXPECT_EQ(HeapLog::requests[0], std::size_t{0x7FFFFFFF} * 4 + kPrimBlockOverhead);
}

TEST(BlockOperations, ChecksReportNullBeforeCount) {
    alignas(16) std::uint8_t buf[16] = {};
    for (int level = 0; level < kPrimLevelCount; ++level) {
        SCOPED_TRACE(level);
        // Both arguments are bad here, and the null status has to win.
        EXPECT_EQ(kZero[level](nullptr, 0), PRIM_ERR_NULL_POINTER);
        EXPECT_EQ(kZero[level](buf, 0), PRIM_ERR_SIZE);
        EXPECT_EQ(kZero[level](buf, -1), PRIM_ERR_SIZE);
        EXPECT_EQ(kCopy[level](nullptr, buf, 1), PRIM_ERR_NULL_POINTER);
        EXPECT_EQ(kCopy[level](buf, nullptr, 0), PRIM_ERR_NULL_POINTER);
        EXPECT_EQ(kCopy[level](buf + 8, buf, 0), PRIM_ERR_SIZE);
    }
}

TEST(BlockOperations, EveryLevelFillsAndCopiesExactlyItsBytes) {
    for (int level : RunnableLevels()) {
        // Takes each count up to 80, then 117, 154 and so on to 265.
        for (int n = 1; n <= 300; n += (n < 80 ? 1 : 37)) {
            for (std::size_t off = 0; off < 16; ++off) {
                SCOPED_TRACE("level " + std::to_string(level) + " n " + std::to_string(n) + " off " +
                             std::to_string(off));
                Image zero(n, 1, n, off, n);
                std::vector<std::uint8_t> want = zero.Snapshot();
                std::memset(want.data() + off, 0, n);
                ASSERT_EQ(kZero[level](zero.data(), n), PRIM_OK);
                EXPECT_TRUE(zero.SameAs(want));

                // The source offset takes each value from 0 to 15 once as off runs. It equals the
                // target's offset when off is a multiple of 4 and differs otherwise, such as 5
                // against 1. The copy counts 4-byte elements, the zero call bytes.
                Image src(4 * n, 1, 4 * n, (off * 5) % 16, n + 1);
                Image dst(4 * n, 1, 4 * n, off, n + 2);
                want = dst.Snapshot();
                std::memcpy(want.data() + off, src.data(), 4 * n);
                ASSERT_EQ(kCopy[level](src.data(), dst.data(), n), PRIM_OK);
                EXPECT_TRUE(dst.SameAs(want));
            }
        }
    }
}

TEST(BlockOperations, LargeTransfersGiveTheSameBytesWhetherOrNotTheyStream) {
    constexpr int kBytes = 3 * 1024 * 1024 + 13;
    for (const prim_test::CpuProfile& profile : prim_test::StreamingProfiles()) {
        const orva::cpu::FakeCpuid cpu = prim_test::MakeCpu(profile);
        orva::cpu::ScopedCpuidSource scope(cpu);
        // RunnableLevels reads the real processor in its own scope, so the fake profile does not
        // decide which levels run.
        for (int level : RunnableLevels()) {
            SCOPED_TRACE(profile.vendor + " level " + std::to_string(level));
            Image zero(kBytes, 1, kBytes, 3, 7);
            ASSERT_EQ(kZero[level](zero.data(), kBytes), PRIM_OK);
            std::vector<std::uint8_t> want = zero.Snapshot();
            EXPECT_EQ(std::count(want.begin() + 3, want.begin() + 3 + kBytes, 0), kBytes);

            Image src(kBytes, 1, kBytes, 5, 8);
            Image dst(kBytes, 1, kBytes, 1, 9);
            // Rounds down to 786435 elements, or 3145740 bytes, so the last of the 3145741 target
            // bytes must keep its random value.
            const int n = kBytes / 4;
            want = dst.Snapshot();
            std::memcpy(want.data() + 1, src.data(), 4 * n);
            ASSERT_EQ(kCopy[level](src.data(), dst.data(), n), PRIM_OK);
            EXPECT_TRUE(dst.SameAs(want));
        }
    }
}
