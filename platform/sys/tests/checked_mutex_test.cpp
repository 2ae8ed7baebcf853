/*
 * Exercises the checked locks and their condition both by counting under contention and by probing
 * from a second thread whether a lock is free. Lambdas that touch guarded data or lock by hand opt
 * out of the static thread-safety analysis, which does not carry the caller's held locks into a
 * lambda body.
 */
#include "platform/sys/checked_mutex.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/testing/virtual_time.h"

using namespace orva::sys;

namespace {

struct Counter {
    CheckedMutex lock;
    CheckedCondition changed;
    int value GUARDED_BY(lock) = 0;

    void Bump() EXCLUDES(lock) {
        {
            CheckedLock hold(lock);
            ++value;
        }
        // Notifying after the inner scope has released the lock lets a woken waiter take it
        // without running into this thread.
        changed.NotifyAll();
    }
};

// Whether another thread could take the mutex at this moment (it lets go at
// once). Outside the analysis: it probes a lock the caller may hold.
template <typename M>
bool OtherThreadCanTake(M& mutex) NO_THREAD_SAFETY_ANALYSIS {
    bool taken = false;
    // The probe needs its own thread: an owner's try_lock would succeed on a recursive mutex and
    // is not allowed on a plain standard one.
    std::thread other([&]() NO_THREAD_SAFETY_ANALYSIS {
        taken = mutex.try_lock();
        if (taken) mutex.unlock();
    });
    other.join();
    return taken;
}

}  // namespace

TEST(CheckedMutex, ConcurrentBumpsAreNotLost) {
    Counter counter;
    std::thread a([&] { for (int i = 0; i < 1000; ++i) counter.Bump(); });
    std::thread b([&] { for (int i = 0; i < 1000; ++i) counter.Bump(); });
    a.join();
    b.join();
    CheckedLock hold(counter.lock);
    EXPECT_EQ(counter.value, 2000);
}

TEST(CheckedMutex, WaitReturnsOnceThePredicateHolds) {
    Counter counter;
    std::thread bumper([&] { counter.Bump(); });
    {
        CheckedLock hold(counter.lock);
        // Either order of the threads passes: if the bump came first, the predicate already holds
        // and no notification is needed.
        counter.changed.Wait(hold, [&]() NO_THREAD_SAFETY_ANALYSIS { return counter.value == 1; });
        EXPECT_EQ(counter.value, 1);
    }
    bumper.join();
}

TEST(CheckedMutex, TimedWaitEndsOnTheVirtualClock) {
    VirtualClock clock;
    ScopedClock scope(clock);
    Counter counter;
    // Starts as true so that the check below passes only if the helper has cleared it.
    bool endedEarly = true;
    const bool ready = orva::testing::WaitAcrossDeadline(
        clock, 5'000'000,
        [&] {
            CheckedLock hold(counter.lock);
            // The 5000 ms here are the 5,000,000 microseconds given to the helper as the deadline.
            return counter.changed.WaitFor(hold, 5000, [&]() NO_THREAD_SAFETY_ANALYSIS {
                return counter.value != 0;
            });
        },
        endedEarly);
    EXPECT_FALSE(endedEarly);
    EXPECT_FALSE(ready);
}

TEST(CheckedMutex, LockCanBeReleasedAndRetakenInsideItsScope) {
    CheckedMutex mutex;
    CheckedLock hold(mutex);
    hold.Unlock();
    EXPECT_TRUE(OtherThreadCanTake(mutex));
    hold.Lock();
    EXPECT_FALSE(OtherThreadCanTake(mutex));
}

TEST(CheckedRecursiveMutex, TheOwnerMayTakeItAgain) {
    CheckedRecursiveMutex mutex;
    CheckedRecursiveLock outer(mutex);
    [&]() NO_THREAD_SAFETY_ANALYSIS { mutex.lock(); }();
    EXPECT_FALSE(OtherThreadCanTake(mutex));
    [&]() NO_THREAD_SAFETY_ANALYSIS { mutex.unlock(); }();
    // One of the two takes is still outstanding, so a single unlock must not free the mutex.
    EXPECT_FALSE(OtherThreadCanTake(mutex));
}
