/*
 * Builds the waitable objects from a small state, the mutex that guards it and a condition
 * variable. A wait blocks in WaitFor until the state allows it, then takes its share under the
 * same lock, so two waiters cannot take the same signal or unit. Time-outs become absolute
 * deadlines on the current clock.
 */
#include "platform/sys/sync.h"

#include <functional>

#include "platform/sys/clock.h"
#include "platform/sys/last_error.h"

namespace orva::sys {
namespace {

// Waits on cv until ready() holds or the time-out elapses on the current clock.
bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
             std::uint64_t timeoutMillis, const std::function<bool()>& ready) {
    // An infinite wait bypasses the clock and ends only when ready() holds, so it cannot report a
    // time-out.
    if (timeoutMillis == kInfinite) {
        cv.wait(lock, ready);
        return true;
    }
    return CurrentClock().WaitUntil(lock, cv, DeadlineAfterMillis(timeoutMillis), ready);
}

}  // namespace

std::uint64_t DeadlineAfterMillis(std::uint64_t timeoutMillis) {
    const std::uint64_t now = CurrentClock().NowMicros();
    const std::uint64_t limit = ~std::uint64_t{0};
    // Dividing the room left, instead of multiplying the time-out, keeps the check itself from
    // overflowing; a deadline out of range becomes the largest value.
    if (timeoutMillis > (limit - now) / 1000) return limit;
    return now + timeoutMillis * 1000;
}

void Sleep(std::uint64_t millis) {
    const std::uint64_t deadline = DeadlineAfterMillis(millis);
    Clock& clock = CurrentClock();
    const std::uint64_t now = clock.NowMicros();
    // The clock may have passed the deadline since it was computed, and the unsigned difference
    // would then wrap to a huge sleep.
    if (deadline > now) clock.SleepMicros(deadline - now);
}

Event::Event(Mode mode, bool initiallySignalled) : mode_(mode), signalled_(initiallySignalled) {}

void Event::Set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    // One auto-reset signal can satisfy only one waiter, so waking more would be wasted; a
    // manual-reset signal satisfies them all.
    if (mode_ == Mode::AutoReset) {
        cv_.notify_one();
    } else {
        cv_.notify_all();
    }
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

WaitResult Event::Wait(std::uint64_t timeoutMillis) {
    std::unique_lock lock(mutex_);
    if (!WaitFor(lock, cv_, timeoutMillis, [this] { return signalled_; })) {
        return WaitResult::TimedOut;
    }
    if (mode_ == Mode::AutoReset) signalled_ = false;
    return WaitResult::Signalled;
}

Semaphore::Semaphore(std::uint32_t initialCount, std::uint32_t maximumCount)
    : count_(initialCount < maximumCount ? initialCount : maximumCount), maximum_(maximumCount) {}

WaitResult Semaphore::Wait(std::uint64_t timeoutMillis) {
    std::unique_lock lock(mutex_);
    if (!WaitFor(lock, cv_, timeoutMillis, [this] { return count_ > 0; })) {
        return WaitResult::TimedOut;
    }
    --count_;
    return WaitResult::Signalled;
}

bool Semaphore::Release(std::uint32_t count) {
    {
        std::lock_guard lock(mutex_);
        // count_ never exceeds maximum_, so this subtraction cannot wrap, whereas count_ + count
        // could.
        if (count > maximum_ - count_) {
            SetLastError(kErrorTooManyPosts);
            return false;
        }
        count_ += count;
    }
    // Several units may have come back at once; waiters that find none left go on waiting.
    cv_.notify_all();
    return true;
}

WaitResult Mutex::Lock(std::uint64_t timeoutMillis) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    // Without this check an owner taking the mutex again would wait for itself.
    if (depth_ > 0 && owner_ == self) {
        ++depth_;
        return WaitResult::Signalled;
    }
    if (!WaitFor(lock, cv_, timeoutMillis, [this] { return depth_ == 0; })) {
        return WaitResult::TimedOut;
    }
    owner_ = self;
    depth_ = 1;
    return WaitResult::Signalled;
}

bool Mutex::Unlock() {
    {
        std::lock_guard lock(mutex_);
        if (depth_ == 0 || owner_ != std::this_thread::get_id()) {
            SetLastError(kErrorNotOwner);
            return false;
        }
        // Only the release matching the first take frees the mutex and wakes a waiter.
        if (--depth_ > 0) return true;
        owner_ = std::thread::id();
    }
    cv_.notify_one();
    return true;
}

}  // namespace orva::sys
