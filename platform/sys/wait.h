// Time-outs of the suite's waits. Every wait with a time-out runs on the
// current clock (clock.h), so a test that installs a VirtualClock decides when
// a time-out elapses.
#pragma once

#include <cstdint>

namespace orva::sys {

// A time-out in milliseconds; kInfinite waits until the object is signalled.
inline constexpr std::uint64_t kInfinite = ~std::uint64_t{0};

enum class WaitResult {
    Signalled,  // the object was signalled (or taken) within the time-out
    TimedOut,   // the time-out elapsed first
    Failed,     // the object is not usable
};

// The current-clock instant timeoutMillis from now, saturating instead of
// wrapping for very long time-outs.
std::uint64_t DeadlineAfterMillis(std::uint64_t timeoutMillis);

// Blocks the calling thread for the given time on the current clock.
void Sleep(std::uint64_t millis);

}  // namespace orva::sys
