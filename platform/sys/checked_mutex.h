// Mutexes whose lock rules the compiler checks (libstdc++'s std::mutex carries
// no thread-safety attributes). Use these for every lock that guards data:
//
//     CheckedMutex lock_;
//     int count_ GUARDED_BY(lock_);
//     void Bump() EXCLUDES(lock_) { CheckedLock hold(lock_); ++count_; }
//
// CheckedCondition waits on a CheckedLock, so condition waits keep the rules.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/sys/clock.h"
#include "platform/sys/thread_annotations.h"
#include "platform/sys/wait.h"

namespace orva::sys {

class CAPABILITY("mutex") CheckedMutex {
public:
    CheckedMutex() = default;
    CheckedMutex(const CheckedMutex&) = delete;
    CheckedMutex& operator=(const CheckedMutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

    // Tells the analysis that the caller holds this mutex where it cannot see
    // it (a callback documented to run under the lock).
    void AssertHeld() const ASSERT_CAPABILITY(this) {}

private:
    friend class CheckedLock;
    std::mutex mutex_;
};

// A mutex the owning thread may take again; each take needs its release.
// The analysis knows no re-entrant capability: a nested take on the same
// thread happens in a function it cannot see (a callback), or is marked
// NO_THREAD_SAFETY_ANALYSIS where it is deliberate.
class CAPABILITY("mutex") CheckedRecursiveMutex {
public:
    CheckedRecursiveMutex() = default;
    CheckedRecursiveMutex(const CheckedRecursiveMutex&) = delete;
    CheckedRecursiveMutex& operator=(const CheckedRecursiveMutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
    void AssertHeld() const ASSERT_CAPABILITY(this) {}

private:
    std::recursive_mutex mutex_;
};

// Holds a CheckedMutex for one scope; may be released and taken again inside
// it (Unlock/Lock), and is what CheckedCondition waits on.
class SCOPED_CAPABILITY CheckedLock {
public:
    explicit CheckedLock(CheckedMutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
    ~CheckedLock() RELEASE() = default;
    CheckedLock(const CheckedLock&) = delete;
    CheckedLock& operator=(const CheckedLock&) = delete;

    void Lock() ACQUIRE() { lock_.lock(); }
    void Unlock() RELEASE() { lock_.unlock(); }

private:
    friend class CheckedCondition;
    std::unique_lock<std::mutex> lock_;
};

// Holds a CheckedRecursiveMutex for one scope.
class SCOPED_CAPABILITY CheckedRecursiveLock {
public:
    explicit CheckedRecursiveLock(CheckedRecursiveMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) {
        mutex_.lock();
    }
    ~CheckedRecursiveLock() RELEASE() { mutex_.unlock(); }
    CheckedRecursiveLock(const CheckedRecursiveLock&) = delete;
    CheckedRecursiveLock& operator=(const CheckedRecursiveLock&) = delete;

private:
    CheckedRecursiveMutex& mutex_;
};

// A condition variable over a CheckedLock. The waits release the lock while
// blocked and hold it again when they return, so for the analysis the lock is
// held throughout.
class CheckedCondition {
public:
    CheckedCondition() = default;
    CheckedCondition(const CheckedCondition&) = delete;
    CheckedCondition& operator=(const CheckedCondition&) = delete;

    void NotifyOne() noexcept { cv_.notify_one(); }
    void NotifyAll() noexcept { cv_.notify_all(); }

    template <typename Predicate>
    void Wait(CheckedLock& held, Predicate ready) NO_THREAD_SAFETY_ANALYSIS {
        cv_.wait(held.lock_, ready);
    }

    // Waits on the suite's current clock (virtual in tests) until ready()
    // holds or timeoutMillis has passed; kInfinite waits for ready() alone.
    // Returns ready() at the end.
    bool WaitFor(CheckedLock& held, std::uint64_t timeoutMillis,
                 const std::function<bool()>& ready) NO_THREAD_SAFETY_ANALYSIS {
        if (timeoutMillis == kInfinite) {
            cv_.wait(held.lock_, ready);
            return true;
        }
        return CurrentClock().WaitUntil(held.lock_, cv_, DeadlineAfterMillis(timeoutMillis),
                                        ready);
    }

    // Waits on clock (looked up by the caller, usually CurrentClock()) until
    // ready() holds or the clock reaches deadlineMicros. Returns ready().
    bool WaitUntil(CheckedLock& held, Clock& clock, std::uint64_t deadlineMicros,
                   const std::function<bool()>& ready) NO_THREAD_SAFETY_ANALYSIS {
        return clock.WaitUntil(held.lock_, cv_, deadlineMicros, ready);
    }

private:
    std::condition_variable cv_;
};

}  // namespace orva::sys
