// Helpers for tests that drive a VirtualClock while other threads wait on it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/sys/clock.h"

namespace orva::testing {

// Advances clock by stepMicros, with a short real pause after each step, until
// done() holds.
template <typename Pred>
void AdvanceUntil(orva::sys::VirtualClock& clock, std::uint64_t stepMicros, Pred done) {
    while (!done()) {
        clock.Advance(stepMicros);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Gives other threads a short real moment to act; used before checking that
// something has not happened (a blocked waiter is still blocked).
inline void LetOthersRun() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// Runs wait() on another thread while the clock is moved to just before
// micros from now and then to micros. endedEarly tells whether wait() had
// returned before the last step; the result is wait()'s. The clock goes on
// until wait() returns, so a waiter that started late cannot hang the test.
template <typename Wait>
auto WaitAcrossDeadline(orva::sys::VirtualClock& clock, std::uint64_t micros, Wait wait,
                        bool& endedEarly) {
    std::atomic<bool> returned{false};
    decltype(wait()) result{};
    std::thread waiter([&] {
        result = wait();
        returned = true;
    });
    LetOthersRun();
    clock.Advance(micros - 1);
    LetOthersRun();
    endedEarly = returned.load();
    clock.Advance(1);
    // A waiter that a busy machine started late took its deadline from a later
    // time: keep moving the clock until it is past that deadline too.
    AdvanceUntil(clock, micros, [&] { return returned.load(); });
    waiter.join();
    return result;
}

}  // namespace orva::testing
