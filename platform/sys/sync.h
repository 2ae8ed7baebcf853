// Events, semaphores and mutexes of one process, with waits on the current
// clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/sys/wait.h"

namespace orva::sys {

// An event: manual reset stays signalled until Reset(); auto reset releases
// one waiter per Set() and clears itself. A Set() with no waiter stays pending
// until the next wait or Reset().
class Event {
public:
    enum class Mode { ManualReset, AutoReset };

    Event(Mode mode, bool initiallySignalled);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    WaitResult Wait(std::uint64_t timeoutMillis = kInfinite);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    const Mode mode_;
    bool signalled_;
};

// A counting semaphore with a maximum count.
class Semaphore {
public:
    Semaphore(std::uint32_t initialCount, std::uint32_t maximumCount);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Takes one unit.
    WaitResult Wait(std::uint64_t timeoutMillis = kInfinite);
    // Gives back count units; false (kErrorTooManyPosts) when that would pass
    // the maximum, and the count stays unchanged.
    bool Release(std::uint32_t count = 1);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::uint32_t count_;
    const std::uint32_t maximum_;
};

// A mutex owned by one thread at a time, which that thread may take again
// (each take needs its release).
class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    WaitResult Lock(std::uint64_t timeoutMillis = kInfinite);
    // False (kErrorNotOwner) when the calling thread does not own the mutex.
    bool Unlock();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::thread::id owner_;
    std::uint32_t depth_ = 0;
};

// Holds a Mutex for one scope.
class MutexLock {
public:
    explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~MutexLock() { mutex_.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

}  // namespace orva::sys
