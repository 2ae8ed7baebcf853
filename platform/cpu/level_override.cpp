/*
 * Holds two independent process-wide overrides, each an atomic integer that a guard exchanges and
 * later restores. Nested guards must therefore end in reverse order. Relaxed ordering suffices
 * because no other data is published through the values.
 */
#include "platform/cpu/level_override.h"

#include <atomic>

namespace orva::cpu {
namespace {

// Outside the values 0 and 1 of the AVX2 slot and distinct from level 0, which is a real override.
constexpr int kNoOverride = -1;

std::atomic<int>& OverrideSlot() {
    static std::atomic<int> slot{kNoOverride};
    return slot;
}

// kNoOverride, 0 (off) or 1 (on).
std::atomic<int>& Avx2Slot() {
    static std::atomic<int> slot{kNoOverride};
    return slot;
}

}  // namespace

std::optional<int> LevelOverride() {
    const int level = OverrideSlot().load(std::memory_order_relaxed);
    if (level == kNoOverride) return std::nullopt;
    return level;
}

ScopedLevelOverride::ScopedLevelOverride(int level)
    : previous_(OverrideSlot().exchange(level, std::memory_order_relaxed)) {}

ScopedLevelOverride::~ScopedLevelOverride() {
    OverrideSlot().store(previous_, std::memory_order_relaxed);
}

std::optional<bool> Avx2KernelOverride() {
    const int use = Avx2Slot().load(std::memory_order_relaxed);
    if (use == kNoOverride) return std::nullopt;
    return use != 0;
}

// Stored as 0 or 1 so that a forced off stays distinct from no override.
ScopedAvx2KernelOverride::ScopedAvx2KernelOverride(bool use)
    : previous_(Avx2Slot().exchange(use ? 1 : 0, std::memory_order_relaxed)) {}

ScopedAvx2KernelOverride::~ScopedAvx2KernelOverride() {
    Avx2Slot().store(previous_, std::memory_order_relaxed);
}

}  // namespace orva::cpu
