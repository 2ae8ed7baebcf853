// The value the in-place add stores for a sum of two samples and a scale
// factor k: the sum times 2^-k, rounded half to even for k > 0 and saturated
// for k <= 0. Every level's one-sample path uses it; the vector paths match it.
#pragma once

#include <cstdint>
#include "childdriver/primitives/level_ns.h"

namespace prim::ORVA_LEVEL_NS {

// Factors at or above this value empty every sample (the region is set to 0).
inline constexpr std::int32_t kAddEmpty8u = 10;
inline constexpr std::int32_t kAddEmpty16u = 18;

// sum: exact sum of two samples; bits: 8 or 16. k is below the emptying factor.
constexpr std::uint32_t AddScaledSample(std::uint32_t sum, std::int32_t k, std::uint32_t bits) {
    const std::uint32_t max = (1U << bits) - 1;
    if (k == 0) return sum < max ? sum : max;
    if (k > 0) {
        const std::uint32_t q = sum >> k;
        return (sum + (1U << (k - 1)) - 1 + (q & 1U)) >> k;
    }
    if (k > -static_cast<std::int32_t>(bits)) {
        const std::uint32_t up = sum << -k;
        return up < max ? up : max;
    }
    return sum != 0 ? max : 0;
}

}  // namespace prim::ORVA_LEVEL_NS
