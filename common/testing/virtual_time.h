// Helpers for tests that drive a VirtualClock while other threads wait on it.
#pragma once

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

}  // namespace orva::testing
