// The one clock of the suite: real time in production, virtual time in tests.
//
// Every wait with a time-out and every time stamp goes through the current
// clock, so a test that installs a VirtualClock decides when time passes and
// never sleeps for real.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace orva::sys {

class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic time in microseconds (arbitrary origin).
    virtual std::uint64_t NowMicros() const = 0;

    // Wall-clock time in microseconds since 1970-01-01 UTC.
    virtual std::int64_t WallMicros() const = 0;

    // Waits on cv (with lock held by the caller) until pred() holds or the
    // clock reaches deadline. Returns pred() at the end.
    virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           std::uint64_t deadlineMicros, const std::function<bool()>& pred) = 0;

    // Blocks the calling thread until the clock has advanced by micros.
    virtual void SleepMicros(std::uint64_t micros) = 0;
};

// Real time: std::chrono::steady_clock and system_clock.
class RealClock final : public Clock {
public:
    std::uint64_t NowMicros() const override;
    std::int64_t WallMicros() const override;
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   std::uint64_t deadlineMicros, const std::function<bool()>& pred) override;
    void SleepMicros(std::uint64_t micros) override;
};

// Virtual time: stands still until Advance() or Set() moves it. Waiters see
// the new time within one short real-time slice, so a test that advances the
// clock past a deadline sees every waiter with that deadline return.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::uint64_t startMicros = 0, std::int64_t wallAtStartMicros = 0);

    std::uint64_t NowMicros() const override;
    std::int64_t WallMicros() const override;
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   std::uint64_t deadlineMicros, const std::function<bool()>& pred) override;
    void SleepMicros(std::uint64_t micros) override;

    void Advance(std::uint64_t micros);
    void Set(std::uint64_t nowMicros);

private:
    std::atomic<std::uint64_t> now_;
    std::int64_t wallOffset_;
};

// The clock in force for the process. Defaults to a RealClock.
Clock& CurrentClock();

// Installs clock as the process clock until the returned guard is destroyed
// (tests). The clock must outlive the guard.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

// Milliseconds since an arbitrary origin, on the current clock (tick count).
std::uint32_t TickCountMillis();

}  // namespace orva::sys
