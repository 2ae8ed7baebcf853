// Rounding of region sizes and origins to the steps a sensor needs.
#pragma once

#include <algorithm>
#include <cstdint>

namespace orva::capture {

// value rounded up to a multiple of step (step 0: unchanged), kept within 32 bits.
inline std::uint32_t RoundUpTo(std::uint64_t value, std::uint64_t step) {
    if (step == 0) return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
    const std::uint64_t top = 0xFFFFFFFFu / step * step;
    return static_cast<std::uint32_t>(std::min((value + step - 1) / step * step, top));
}

inline std::uint32_t RoundDownEven(std::uint32_t value) { return value & ~1u; }

}  // namespace orva::capture
