/*
 * Tests a named event through which threads and processes signal each other. An auto-reset event
 * lets one wait through for each set, while a manual-reset one stays signalled. Most checks use
 * Wait(0), which reads the state without blocking; the timed wait runs on a virtual clock moved by
 * the test.
 */
#include "platform/shm/named_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/testing/fork_child.h"
#include "common/testing/virtual_time.h"
#include "platform/shm/tests/shm_test_support.h"
#include "platform/sys/clock.h"

using namespace orva::shm;
using orva::sys::WaitResult;
using orva::testing::ForkChild;
using orva::testing::WaitChild;

class NamedEventTest : public ::testing::Test {
protected:
    test_support::PrivateNamespace space;
    const std::string name = "C80A9742-2B23-46b6-97C7-F9A7D0620D1F";
    void SetUp() override { space.Use(NamedEvent::ObjectName(name)); }
};

TEST_F(NamedEventTest, ModesDecideWhatSuccessiveWaitsSee) {
    struct Case {
        NamedEvent::Mode mode;
        bool initial;
        bool set;
        WaitResult first, second;
    } cases[] = {
        {NamedEvent::Mode::AutoReset, false, true, WaitResult::Signalled, WaitResult::TimedOut},
        {NamedEvent::Mode::ManualReset, false, true, WaitResult::Signalled, WaitResult::Signalled},
        {NamedEvent::Mode::AutoReset, true, false, WaitResult::Signalled, WaitResult::TimedOut},
        {NamedEvent::Mode::ManualReset, false, false, WaitResult::TimedOut, WaitResult::TimedOut},
    };
    for (const auto& c : cases) {
        // Destroyed at the end of each round, so the next Open() creates the event anew with that
        // case's mode and state.
        NamedEvent event;
        ASSERT_TRUE(NamedEvent::Open(name, c.mode, c.initial, event));
        if (c.set) event.Set();
        EXPECT_EQ(event.Wait(0), c.first);
        EXPECT_EQ(event.Wait(0), c.second);
    }
}

TEST_F(NamedEventTest, LaterOpenersGetTheCreatorsModeAndState) {
    NamedEvent creator;
    ASSERT_TRUE(NamedEvent::Open(name, NamedEvent::Mode::AutoReset, true, creator));
    NamedEvent opener;
    // Asks for manual reset and not signalled, yet the waits below see the creator's choice: one
    // signal, then none.
    ASSERT_TRUE(NamedEvent::Open(name, NamedEvent::Mode::ManualReset, false, opener));
    EXPECT_EQ(opener.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(opener.Wait(0), WaitResult::TimedOut);
}

TEST_F(NamedEventTest, ASetInOneProcessReleasesOneWaitOfAnother) {
    NamedEvent event;
    ASSERT_TRUE(NamedEvent::Open(name, NamedEvent::Mode::AutoReset, false, event));
    const pid_t waiter = ForkChild([&] {
        NamedEvent theirs;
        if (!NamedEvent::Open(name, NamedEvent::Mode::AutoReset, false, theirs)) return 1;
        return theirs.Wait() == WaitResult::Signalled ? 0 : 2;
    });
    // May run before the child has opened the event or begun to wait; the signal then stays
    // pending, as this process keeps the event open.
    event.Set();
    ASSERT_EQ(WaitChild(waiter), 0);
    // The child's wait consumed the one set.
    EXPECT_EQ(event.Wait(0), WaitResult::TimedOut);

    event.Set();
    const pid_t second = ForkChild([&] {
        NamedEvent theirs;
        if (!NamedEvent::Open(name, NamedEvent::Mode::AutoReset, false, theirs)) return 1;
        if (theirs.Wait(0) != WaitResult::Signalled) return 2;
        return theirs.Wait(0) == WaitResult::TimedOut ? 0 : 3;
    });
    EXPECT_EQ(WaitChild(second), 0);
}

TEST_F(NamedEventTest, TimedWaitRunsOnTheVirtualClock) {
    orva::sys::VirtualClock clock;
    orva::sys::ScopedClock scope(clock);
    NamedEvent event;
    ASSERT_TRUE(NamedEvent::Open(name, NamedEvent::Mode::AutoReset, false, event));
    std::atomic<bool> done{false};
    // Starts as a value the test does not expect, so a result that was never written fails. It
    // needs no atomic, being read only after join().
    WaitResult result = WaitResult::Signalled;
    std::thread waiter([&] {
        result = event.Wait(60'000);
        done = true;
    });
    // From 0, twelve steps of 5 s reach the 60 s deadline. A waiter that starts late has a later
    // deadline, hence the "at least" below.
    orva::testing::AdvanceUntil(clock, 5'000'000, [&] { return done.load(); });
    waiter.join();
    EXPECT_EQ(result, WaitResult::TimedOut);
    EXPECT_GE(clock.NowMicros(), 60'000'000u);
}

TEST_F(NamedEventTest, AnUnopenedEventFailsItsWait) {
    NamedEvent event;
    EXPECT_EQ(event.Wait(0), WaitResult::Failed);
    event.Set();
    EXPECT_FALSE(event.Valid());
}
