/*
 * Drives events, semaphores and mutexes on a virtual clock, so time-outs elapse only when a test
 * advances it. Zero time-outs poll the state on the test's own thread; blocking cases use a second
 * thread that is joined before its plain results are read.
 */
#include "platform/sys/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/testing/virtual_time.h"
#include "platform/sys/clock.h"
#include "platform/sys/last_error.h"

using namespace orva::sys;
using orva::testing::AdvanceUntil;
using orva::testing::LetOthersRun;

class SyncTest : public ::testing::Test {
protected:
    // The clock must be declared before the scope that installs it: members are destroyed in
    // reverse, so the process stops using the clock before it goes away.
    VirtualClock clock;
    ScopedClock scope{clock};
};

// One row gives the event's start state, the calls made before waiting, and the results of two
// polls in a row; the second poll shows whether the first used up the signal.
struct EventCase {
    const char* name;
    Event::Mode mode;
    bool initial;
    bool setBeforeWaits;
    bool resetBeforeWaits;
    WaitResult first;
    WaitResult second;
};

TEST_F(SyncTest, EventModesDecideWhatSuccessiveWaitsSee) {
    const EventCase cases[] = {
        {"auto set releases one wait", Event::Mode::AutoReset, false, true, false,
         WaitResult::Signalled, WaitResult::TimedOut},
        {"manual set stays signalled", Event::Mode::ManualReset, false, true, false,
         WaitResult::Signalled, WaitResult::Signalled},
        {"auto initially signalled", Event::Mode::AutoReset, true, false, false,
         WaitResult::Signalled, WaitResult::TimedOut},
        {"reset clears a pending set", Event::Mode::AutoReset, false, true, true,
         WaitResult::TimedOut, WaitResult::TimedOut},
        {"manual reset clears", Event::Mode::ManualReset, true, false, true, WaitResult::TimedOut,
         WaitResult::TimedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Event event(c.mode, c.initial);
        if (c.setBeforeWaits) event.Set();
        // Reset comes after Set so that a row with both flags shows a pending signal being
        // cleared.
        if (c.resetBeforeWaits) event.Reset();
        EXPECT_EQ(event.Wait(0), c.first);
        EXPECT_EQ(event.Wait(0), c.second);
    }
}

TEST_F(SyncTest, TimedWaitEndsOnlyWhenTheVirtualTimeOutHasPassed) {
    Event event(Event::Mode::AutoReset, false);
    bool endedEarly = true;
    // Event::Wait takes milliseconds and the virtual clock counts microseconds, so 5000 becomes
    // 5,000,000.
    const WaitResult result = orva::testing::WaitAcrossDeadline(
        clock, 5'000'000, [&] { return event.Wait(5000); }, endedEarly);
    EXPECT_FALSE(endedEarly);
    EXPECT_EQ(result, WaitResult::TimedOut);
}

TEST_F(SyncTest, SetWakesAnInfiniteWaiter) {
    Event event(Event::Mode::AutoReset, false);
    std::thread waiter([&] { EXPECT_EQ(event.Wait(), WaitResult::Signalled); });
    // Set may run before the waiter blocks; the signal then stays pending and the wait returns at
    // once, so no ordering is needed.
    event.Set();
    waiter.join();
    // The waiter consumed the only signal, which leaves the event clear.
    EXPECT_EQ(event.Wait(0), WaitResult::TimedOut);
}

TEST_F(SyncTest, SemaphoreCountsUpToItsMaximum) {
    Semaphore sem(1, 2);
    EXPECT_EQ(sem.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(sem.Wait(0), WaitResult::TimedOut);
    // The count is 0 here, so two units fill it exactly to the maximum of 2.
    EXPECT_TRUE(sem.Release(2));
    // Clears the thread's last error so that the number checked below comes from the refused
    // release.
    SetLastError(0);
    EXPECT_FALSE(sem.Release());
    EXPECT_EQ(GetLastError(), kErrorTooManyPosts);
    EXPECT_EQ(sem.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(sem.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(sem.Wait(0), WaitResult::TimedOut);
}

TEST_F(SyncTest, SemaphoreWaitBlocksUntilReleased) {
    Semaphore sem(0, 1);
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        EXPECT_EQ(sem.Wait(), WaitResult::Signalled);
        taken = true;
    });
    LetOthersRun();
    // Holds even if the waiter has not started yet, so a slow machine cannot make it fail.
    EXPECT_FALSE(taken.load());
    sem.Release();
    waiter.join();
}

TEST_F(SyncTest, MutexIsReentrantForItsOwnerOnly) {
    Mutex mutex;
    ASSERT_EQ(mutex.Lock(0), WaitResult::Signalled);
    ASSERT_EQ(mutex.Lock(0), WaitResult::Signalled);
    // Ownership belongs to a thread, so the refusals have to be seen from another one. The last
    // error is per thread too and is read there.
    std::thread other([&] {
        EXPECT_EQ(mutex.Lock(0), WaitResult::TimedOut);
        EXPECT_FALSE(mutex.Unlock());
        EXPECT_EQ(GetLastError(), kErrorNotOwner);
    });
    other.join();
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_TRUE(mutex.Unlock());
    // Two takes were matched by two releases; a third finds no owner and is refused even on the
    // former owner's thread.
    EXPECT_FALSE(mutex.Unlock());
    std::thread after([&] {
        EXPECT_EQ(mutex.Lock(0), WaitResult::Signalled);
        EXPECT_TRUE(mutex.Unlock());
    });
    after.join();
}

TEST_F(SyncTest, MutexTimedLockRunsOnTheVirtualClock) {
    Mutex mutex;
    // Held by the test's thread until the end, so the other thread's lock can end only by
    // time-out.
    MutexLock held(mutex);
    WaitResult result = WaitResult::Signalled;
    std::atomic<bool> done{false};
    std::thread other([&] {
        result = mutex.Lock(100);
        done = true;
    });
    AdvanceUntil(clock, 50'000, [&] { return done.load(); });
    other.join();
    EXPECT_EQ(result, WaitResult::TimedOut);
}

TEST_F(SyncTest, VeryLongTimeOutsSaturateInsteadOfWrapping) {
    // With a clock at zero the sum for the longest time-out would not show the effect of time
    // already elapsed.
    clock.Set(1'000'000);
    EXPECT_EQ(DeadlineAfterMillis(~std::uint64_t{0} - 1), ~std::uint64_t{0});
    // 2^32 ms no longer fits in 32 bits but is far below the limit, so the deadline must be exact,
    // neither cut short nor saturated.
    EXPECT_EQ(DeadlineAfterMillis(std::uint64_t{1} << 32),
              1'000'000 + (std::uint64_t{1} << 32) * 1000);
    Event event(Event::Mode::AutoReset, false);
    EXPECT_EQ(event.Wait(0), WaitResult::TimedOut);
}

TEST_F(SyncTest, SleepLastsItsVirtualDuration) {
    std::atomic<bool> done{false};
    std::thread sleeper([&] {
        Sleep(30);
        done = true;
    });
    AdvanceUntil(clock, 5'000, [&] { return done.load(); });
    sleeper.join();
    EXPECT_GE(clock.NowMicros(), 30'000u);
}
