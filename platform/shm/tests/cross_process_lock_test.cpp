/*
 * Tests a named lock shared between processes, whose Holder() is the token of the process that has
 * it, or 0 when it is free. The cases cover a holder in this process, a live one elsewhere and one
 * that was killed. Virtual time stands in for the long time-out.
 */
#include "platform/shm/cross_process_lock.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "common/testing/fork_child.h"
#include "common/testing/virtual_time.h"
#include "platform/shm/process_identity.h"
#include "platform/shm/tests/shm_test_support.h"
#include "platform/sys/clock.h"

using namespace orva::shm;
using orva::sys::WaitResult;
using orva::testing::ForkChild;
using orva::testing::WaitChild;

class CrossProcessLockTest : public ::testing::Test {
protected:
    test_support::PrivateNamespace space;
    const std::string name = "C80A9742-2B23-46b6-97C7-F9A7D0620D1F";
    CrossProcessLock lock;
    void SetUp() override {
        space.Use(CrossProcessLock::ObjectName(name));
        ASSERT_TRUE(CrossProcessLock::Open(name, lock));
    }
};

TEST_F(CrossProcessLockTest, OneHolderAtATimeUntilReleased) {
    EXPECT_EQ(lock.Take(0), WaitResult::Signalled);
    EXPECT_EQ(lock.Holder(), SelfToken());
    // Not recursive: the holder's own second take waits as any other.
    EXPECT_EQ(lock.Take(0), WaitResult::TimedOut);
    lock.Release();
    EXPECT_EQ(lock.Holder(), 0u);
    {
        // Only owner got the lock, so its destructor is what brings Holder() back to 0 after this
        // scope.
        CrossProcessLockOwner owner(lock, 0);
        EXPECT_TRUE(owner.Owns());
        CrossProcessLockOwner second(lock, 0);
        EXPECT_FALSE(second.Owns());
    }
    EXPECT_EQ(lock.Holder(), 0u);
}

TEST_F(CrossProcessLockTest, LiveHolderOfAnotherProcessKeepsItForTheWholeTimeOut) {
    const std::uint64_t parent = ProcessToken(::getppid());
    ASSERT_NE(parent, 0u);
    // Enters the parent process as holder, which gives a live foreign holder without forking one.
    ASSERT_TRUE(lock.TakeFor(parent));
    orva::sys::VirtualClock clock;
    orva::sys::ScopedClock useClock(clock);
    bool endedEarly = true;
    // The clock counts microseconds and Take() milliseconds: 60'000 ms is the 60'000'000 given as
    // the deadline.
    const WaitResult r = orva::testing::WaitAcrossDeadline(
        clock, 60'000'000, [&] { return lock.Take(60'000); }, endedEarly);
    EXPECT_FALSE(endedEarly);
    EXPECT_EQ(r, WaitResult::TimedOut);
    EXPECT_EQ(lock.Holder(), parent);
    // Another process's lock is not given back by this one.
    lock.Release();
    EXPECT_EQ(lock.Holder(), parent);
}

TEST_F(CrossProcessLockTest, LockOfAProcessThatEndedIsTakenAtOnce) {
    const pid_t child = ForkChild([&] {
        CrossProcessLock own;
        if (!CrossProcessLock::Open(name, own) || own.Take(0) != WaitResult::Signalled) return 1;
        ::pause();
        return 0;
    });
    ASSERT_GT(child, 0);
    // The loop below waits for this token, so the kill strikes while the child really holds the
    // lock.
    const std::uint64_t token = ProcessToken(child);
    while (lock.Holder() != token) orva::testing::LetOthersRun();
    ::kill(child, SIGKILL);
    WaitChild(child);
    orva::sys::VirtualClock clock;
    orva::sys::ScopedClock useClock(clock);
    // A zero time-out on a clock that stands still: success cannot come from having waited.
    EXPECT_EQ(lock.Take(0), WaitResult::Signalled);
    EXPECT_EQ(lock.Holder(), SelfToken());
    lock.Release();
}
