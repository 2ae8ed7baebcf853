// Exposure time units: the camera layer keeps nanoseconds, the exposure
// registers of older control blocks count microseconds in one quadlet.
#pragma once

#include <cstdint>

namespace CV {

inline constexpr std::uint64_t kNanosecondsPerMicrosecond = 1000;

// Nanoseconds -> register microseconds: truncated, at least 1, at most 0xFFFFFFFF.
constexpr std::uint32_t NanosecondsToMicroseconds(std::uint64_t ns) {
    const std::uint64_t q = ns / kNanosecondsPerMicrosecond;
    if (q >= 0xFFFFFFFFu) return 0xFFFFFFFFu;
    if (q == 0) return 1;
    return static_cast<std::uint32_t>(q);
}

// Register microseconds -> nanoseconds, as a 64-bit product.
constexpr std::uint64_t MicrosecondsToNanoseconds(std::uint32_t us) {
    return static_cast<std::uint64_t>(us) * kNanosecondsPerMicrosecond;
}

}  // namespace CV
