/*
 * Checks that the virtual clock moves only when a test advances it, that waits and sleeps follow
 * it, and that a scoped clock gives way to the earlier one. Threads that block on the clock are
 * real, so short real sleeps give them a chance to run.
 */
#include "platform/sys/clock.h"

#include <gtest/gtest.h>

#include <thread>

using orva::sys::CurrentClock;
using orva::sys::ScopedClock;
using orva::sys::VirtualClock;

TEST(VirtualClock, StandsStillUntilAdvanced) {
    VirtualClock clock(1000, 5'000'000);
    EXPECT_EQ(clock.NowMicros(), 1000u);
    EXPECT_EQ(clock.WallMicros(), 5'000'000);
    clock.Advance(250);
    EXPECT_EQ(clock.NowMicros(), 1250u);
    EXPECT_EQ(clock.WallMicros(), 5'000'250);
}

TEST(VirtualClock, WaitTimesOutOnlyWhenTimeIsAdvancedPastDeadline) {
    VirtualClock clock;
    std::mutex m;
    std::condition_variable cv;
    std::atomic<bool> returned{false};
    bool result = true;
    std::thread waiter([&] {
        std::unique_lock lock(m);
        result = clock.WaitUntil(lock, cv, 100, [] { return false; });
        returned = true;
    });
    clock.Advance(99);
    // Real time for the waiter to return wrongly at 99, one microsecond short of its deadline. If
    // it has not started yet the test still holds, because the deadline is absolute.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(returned.load());
    clock.Advance(1);
    waiter.join();
    EXPECT_FALSE(result);
}

TEST(VirtualClock, WaitReturnsAsSoonAsPredicateHolds) {
    VirtualClock clock;
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    std::thread waiter([&] {
        std::unique_lock lock(m);
        EXPECT_TRUE(clock.WaitUntil(lock, cv, 1'000'000, [&] { return ready; }));
    });
    {
        // Changing the flag under the waiter's mutex closes the gap between its check of the
        // predicate and its sleep, where a notification would be lost.
        std::lock_guard lock(m);
        ready = true;
    }
    cv.notify_all();
    waiter.join();
    EXPECT_EQ(clock.NowMicros(), 0u);
}

TEST(VirtualClock, SleepEndsOnlyAfterItsVirtualDuration) {
    VirtualClock clock;
    std::atomic<bool> done{false};
    std::thread sleeper([&] {
        clock.SleepMicros(10'000);
        done = true;
    });
    // The sleeper reads the clock at some point while it is being advanced;
    // whenever that is, it wakes only once 10 ms of virtual time have passed.
    while (!done) {
        // A single advance could come before the sleeper reads the clock and leave it asleep for
        // good, hence the repeated steps.
        clock.Advance(1'000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sleeper.join();
    EXPECT_GE(clock.NowMicros(), 10'000u);
}

TEST(ScopedClock, InstallsAndRestoresProcessClock) {
    orva::sys::Clock* before = &CurrentClock();
    {
        VirtualClock clock(42'000);
        ScopedClock scope(clock);
        EXPECT_EQ(&CurrentClock(), &clock);
        // 42,000 microseconds make 42 ms.
        EXPECT_EQ(orva::sys::TickCountMillis(), 42u);
    }
    EXPECT_EQ(&CurrentClock(), before);
}
