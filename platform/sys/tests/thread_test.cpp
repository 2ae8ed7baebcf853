/*
 * Checks a thread object through its waits: they end when the body ends, time out on the virtual
 * clock, and fail when nothing was started. Events hold bodies at known points, so the outcomes do
 * not depend on scheduling.
 */
#include "platform/sys/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "common/testing/virtual_time.h"
#include "platform/sys/clock.h"
#include "platform/sys/sync.h"

using namespace orva::sys;
using orva::testing::AdvanceUntil;

class ThreadTest : public ::testing::Test {
protected:
    VirtualClock clock;
    ScopedClock scope{clock};
};

TEST_F(ThreadTest, WaitOnAnEndedThreadReturnsWithoutTimePassing) {
    Thread thread;
    std::atomic<int> ran{0};
    ASSERT_TRUE(thread.Start([&] { ++ran; }));
    EXPECT_NE(thread.Id(), 0u);
    EXPECT_EQ(thread.Wait(5000), WaitResult::Signalled);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_FALSE(thread.Running());
    // The wait ended because the body did; no virtual time was spent on its 5000 ms.
    EXPECT_EQ(clock.NowMicros(), 0u);
}

TEST_F(ThreadTest, WaitTimesOutWhileTheBodyRuns) {
    Event release(Event::Mode::ManualReset, false);
    Thread thread;
    ASSERT_TRUE(thread.Start([&] { release.Wait(); }));
    std::atomic<bool> done{false};
    WaitResult result = WaitResult::Signalled;
    std::thread waiter([&] {
        result = thread.Wait(200);
        done = true;
    });
    AdvanceUntil(clock, 50'000, [&] { return done.load(); });
    waiter.join();
    EXPECT_EQ(result, WaitResult::TimedOut);
    EXPECT_TRUE(thread.Running());
    // The body uses an event on this stack frame, so it has to be let go and waited for before the
    // test returns.
    release.Set();
    EXPECT_EQ(thread.Wait(), WaitResult::Signalled);
}

TEST_F(ThreadTest, NothingStartedIsAFailedWaitAndASecondStartIsRefused) {
    Thread thread;
    EXPECT_EQ(thread.Wait(0), WaitResult::Failed);
    ASSERT_TRUE(thread.Start([] {}));
    // Refused whether or not the first body, which is empty, has already ended.
    EXPECT_FALSE(thread.Start([] {}));
    EXPECT_EQ(thread.Wait(), WaitResult::Signalled);
}

TEST_F(ThreadTest, DestroyingTheObjectLetsARunningBodyFinish) {
    // The body outlives the Thread object and may still be inside Set() when the test returns, so
    // it shares ownership of both events.
    auto release = std::make_shared<Event>(Event::Mode::ManualReset, false);
    auto finished = std::make_shared<Event>(Event::Mode::ManualReset, false);
    {
        Thread thread;
        ASSERT_TRUE(thread.Start([release, finished] {
            release->Wait();
            finished->Set();
        }));
    }
    release->Set();
    EXPECT_EQ(finished->Wait(), WaitResult::Signalled);
}

TEST_F(ThreadTest, AnExceptionEndsOnlyItsThread) {
    Thread thread;
    // An int is thrown, so catching only std::exception in the thread would not be enough.
    ASSERT_TRUE(thread.Start([] { throw 42; }));
    EXPECT_EQ(thread.Wait(), WaitResult::Signalled);
}
