/*
 * Tests the HAL's conditions and semaphores, the waits of which run on a virtual clock that moves
 * only when a test moves it. A wait that should return at once is therefore checked by the clock
 * still standing at zero, and one that should block by a second thread that has not come back
 * after the others were given time to run. The fixture creates one condition and one semaphore
 * before each test and destroys them afterwards. The last tests need neither, because they pass
 * null holders.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "childdriver/hal/hal.h"
#include "common/testing/virtual_time.h"
#include "platform/sys/clock.h"

using orva::testing::LetOthersRun;

// SetUp and TearDown also check the holder contract: creation fills the pointer, and destruction
// through its address sets it back to null.
class HalSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(HAL_ConditionCreate(&condition), HAL_OK);
        ASSERT_EQ(HAL_SemaphoreCreate(&semaphore), HAL_OK);
        ASSERT_NE(condition, nullptr);
        ASSERT_NE(semaphore, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(HAL_ConditionDestroy(&condition), HAL_OK);
        EXPECT_EQ(HAL_SemaphoreDestroy(&semaphore), HAL_OK);
        EXPECT_EQ(condition, nullptr);
        EXPECT_EQ(semaphore, nullptr);
    }
    // The clock and its scope come first, so the virtual clock is in force before SetUp creates
    // anything.
    orva::sys::VirtualClock clock;
    orva::sys::ScopedClock scope{clock};
    HALCondition* condition = nullptr;
    HALSemaphore* semaphore = nullptr;
};

// Time-outs are cut to whole milliseconds: 999'999 ns becomes 0 and only polls. A signal already
// pending wins in each case. One full millisecond is tried only with a signal, since without one
// the wait would need a clock that nobody moves here.
TEST_F(HalSyncTest, ShortTimedWaitsReturnAtOnceUnlessSignalled) {
    struct Case {
        std::uint64_t nanos;
        bool signalled;
        HALStatus expected;
    } cases[] = {
        {0, false, HAL_ERR_CONDITION}, {999'999, false, HAL_ERR_CONDITION}, {0, true, HAL_OK},
        {999'999, true, HAL_OK},       {1'000'000, true, HAL_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nanos);
        // Drops any signal left from the previous row, so that each row starts unsignalled.
        HAL_ConditionReset(condition, 0);
        if (c.signalled) {
            ASSERT_EQ(HAL_ConditionSignal(condition, 0), HAL_OK);
        }
        EXPECT_EQ(HAL_ConditionTimedWait(condition, 0, c.nanos), c.expected);
    }
    EXPECT_EQ(clock.NowMicros(), 0u);
}

// 5'000'000'000 ns is 5'000'000 µs on the clock. The value is larger than 32 bits can hold: cut to
// 32 bits it would be 705'032'704 ns, and the wait would end after about 705 ms.
TEST_F(HalSyncTest, FiveBillionNanosecondsWaitFiveThousandMilliseconds) {
    bool endedEarly = true;
    const HALStatus status = orva::testing::WaitAcrossDeadline(
        clock, 5'000'000, [&] { return HAL_ConditionTimedWait(condition, 0, 5'000'000'000ull); },
        endedEarly);
    EXPECT_FALSE(endedEarly);
    EXPECT_EQ(status, HAL_ERR_CONDITION);
}

TEST_F(HalSyncTest, ATimeOutBeyondThirtyTwoBitsOfMillisecondsDoesNotWrapToZero) {
    // 2^32 ms: cut to 32 bits this would be a zero time-out.
    const std::uint64_t nanos = (std::uint64_t{1} << 32) * 1'000'000ull;
    // The nanosecond value itself, about 4.3 * 10^15, still fits in 64 bits, so only a later
    // narrowing could shorten the wait.
    std::atomic<bool> returned{false};
    HALStatus status = HAL_ERR_CONDITION;
    std::thread waiter([&] {
        status = HAL_ConditionTimedWait(condition, 0, nanos);
        returned = true;
    });
    LetOthersRun();
    EXPECT_FALSE(returned.load());
    // Ends the wait without moving the clock. It works even if the waiter has not begun to wait
    // yet, because a signal stays pending.
    HAL_ConditionSignal(condition, 0);
    waiter.join();
    EXPECT_EQ(status, HAL_OK);
}

// The first wait uses up the signal, so the second has to block until a new one comes.
TEST_F(HalSyncTest, ASignalReleasesOneWaitAndTheNextBlocks) {
    ASSERT_EQ(HAL_ConditionSignal(condition, 0), HAL_OK);
    EXPECT_EQ(HAL_ConditionWait(condition, 0), HAL_OK);
    std::atomic<bool> returned{false};
    std::thread second([&] {
        EXPECT_EQ(HAL_ConditionWait(condition, 0), HAL_OK);
        returned = true;
    });
    LetOthersRun();
    EXPECT_FALSE(returned.load());
    HAL_ConditionSignal(condition, 0);
    second.join();
}

TEST_F(HalSyncTest, ResetDropsAPendingSignal) {
    HAL_ConditionSignal(condition, 0);
    EXPECT_EQ(HAL_ConditionReset(condition, 0), HAL_OK);
    EXPECT_EQ(HAL_ConditionTimedWait(condition, 0, 0), HAL_ERR_CONDITION);
}

// The second take is made by the thread that already holds the semaphore and still blocks. The
// main thread then releases it without ever having taken it, so a release is not tied to the
// holder.
TEST_F(HalSyncTest, ASemaphoreIsNotRecursive) {
    std::atomic<int> taken{0};
    std::thread holder([&] {
        EXPECT_EQ(HAL_SemaphoreWait(semaphore), HAL_OK);
        ++taken;
        EXPECT_EQ(HAL_SemaphoreWait(semaphore), HAL_OK);
        ++taken;
    });
    // Once the holder has its first take, its second must block.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (taken.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    LetOthersRun();
    EXPECT_EQ(taken.load(), 1);
    EXPECT_EQ(HAL_SemaphoreSignal(semaphore), HAL_OK);
    holder.join();
    EXPECT_EQ(taken.load(), 2);
    // The holder ended with the semaphore taken, so it is given back before TearDown destroys it.
    EXPECT_EQ(HAL_SemaphoreSignal(semaphore), HAL_OK);
}

TEST_F(HalSyncTest, ASemaphoreLetsOneThreadAtATimeIn) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    int counter = 0;  // guarded by the semaphore only
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                ASSERT_EQ(HAL_SemaphoreWait(semaphore), HAL_OK);
                // Read and write are separate steps on a plain int; if two threads were let in
                // together, updates would be lost and the sum would fall short of 4 * 2000 = 8000.
                counter = counter + 1;
                HAL_SemaphoreSignal(semaphore);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, kThreads * kRounds);
}

// The answers differ by kind: on a null semaphore the wait fails while signal and destroy report
// success; on a null condition only the reset succeeds. Callers that check these results rely on
// the difference.
TEST(HalSyncHolders, AMissingHolderFailsItsWaitsAsAFailedCreationWould) {
    HALSemaphore* noSemaphore = nullptr;
    HALCondition* noCondition = nullptr;
    EXPECT_EQ(HAL_SemaphoreCreate(nullptr), HAL_OK);
    EXPECT_EQ(HAL_ConditionCreate(nullptr), HAL_OK);
    EXPECT_EQ(HAL_SemaphoreWait(noSemaphore), HAL_ERR_SEMAPHORE);
    EXPECT_EQ(HAL_SemaphoreSignal(noSemaphore), HAL_OK);
    EXPECT_EQ(HAL_SemaphoreDestroy(&noSemaphore), HAL_OK);
    EXPECT_EQ(HAL_SemaphoreDestroy(nullptr), HAL_OK);
    EXPECT_EQ(HAL_ConditionWait(noCondition, 0), HAL_ERR_CONDITION);
    EXPECT_EQ(HAL_ConditionTimedWait(noCondition, 0, 1'000'000), HAL_ERR_CONDITION);
    EXPECT_EQ(HAL_ConditionSignal(noCondition, 0), HAL_ERR_CONDITION);
    EXPECT_EQ(HAL_ConditionReset(noCondition, 0), HAL_OK);
    EXPECT_EQ(HAL_ConditionDestroy(&noCondition), HAL_ERR_CONDITION);
    EXPECT_EQ(HAL_ConditionDestroy(nullptr), HAL_ERR_CONDITION);
}
