/*
 * Implements real and virtual time behind one interface and keeps the process-wide pointer to the
 * clock in force. Callers fetch it with CurrentClock(), and ScopedClock swaps it and later puts
 * the previous one back. Both clocks wait in a loop that tests the predicate, then the deadline,
 * then blocks on the condition variable.
 */
#include "platform/sys/clock.h"

#include <atomic>
#include <new>
#include <thread>

namespace orva::sys {
namespace {

// How long a virtual-time waiter sleeps for real before it looks at the
// clock again.
constexpr auto kVirtualSlice = std::chrono::microseconds(500);

// Never destroyed: threads owned by other static objects may still read the
// clock while the process exits.
RealClock& DefaultClock() {
    // Placement new into static storage registers no destructor to run at exit.
    alignas(RealClock) static unsigned char storage[sizeof(RealClock)];
    static RealClock* const clock = ::new (storage) RealClock();
    return *clock;
}

std::atomic<Clock*>& ClockSlot() {
    static std::atomic<Clock*> slot{&DefaultClock()};
    return slot;
}

}  // namespace

std::uint64_t RealClock::NowMicros() const {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

std::int64_t RealClock::WallMicros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool RealClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          std::uint64_t deadlineMicros, const std::function<bool()>& pred) {
    while (!pred()) {
        const std::uint64_t now = NowMicros();
        // Checked before the subtraction below, which would wrap around in unsigned arithmetic
        // once the deadline has passed.
        if (now >= deadlineMicros) {
            return pred();
        }
        cv.wait_for(lock, std::chrono::microseconds(deadlineMicros - now));
    }
    return true;
}

void RealClock::SleepMicros(std::uint64_t micros) {
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

// Keeps only the distance between the two times. A start of 2'000'000 with wall time 5'000'000
// stores 3'000'000, so after Advance(1'000'000) WallMicros() gives 6'000'000.
VirtualClock::VirtualClock(std::uint64_t startMicros, std::int64_t wallAtStartMicros)
    : now_(startMicros), wallOffset_(wallAtStartMicros - static_cast<std::int64_t>(startMicros)) {}

std::uint64_t VirtualClock::NowMicros() const { return now_.load(); }

std::int64_t VirtualClock::WallMicros() const {
    return wallOffset_ + static_cast<std::int64_t>(now_.load());
}

bool VirtualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                             std::uint64_t deadlineMicros, const std::function<bool()>& pred) {
    while (!pred()) {
        if (NowMicros() >= deadlineMicros) {
            return pred();
        }
        // Advance() and Set() notify nobody, so the waiter wakes by itself after each slice to
        // read the clock again. The lock is free meanwhile.
        cv.wait_for(lock, kVirtualSlice);
    }
    return true;
}

// Returns only when another thread moves the clock far enough; zero returns at once.
void VirtualClock::SleepMicros(std::uint64_t micros) {
    const std::uint64_t until = NowMicros() + micros;
    while (NowMicros() < until) {
        std::this_thread::sleep_for(kVirtualSlice);
    }
}

void VirtualClock::Advance(std::uint64_t micros) { now_.fetch_add(micros); }

void VirtualClock::Set(std::uint64_t nowMicros) { now_.store(nowMicros); }

Clock& CurrentClock() { return *ClockSlot().load(); }

// Nested guards must end in reverse order, or an older pointer is put back over a newer one.
ScopedClock::ScopedClock(Clock& clock) : previous_(ClockSlot().exchange(&clock)) {}

ScopedClock::~ScopedClock() { ClockSlot().store(previous_); }

std::uint32_t TickCountMillis() {
    // Wraps to 0 after 2^32 ms, about 49.7 days, so compare ticks by unsigned difference.
    return static_cast<std::uint32_t>(CurrentClock().NowMicros() / 1000);
}

}  // namespace orva::sys
