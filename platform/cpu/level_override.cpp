#include "platform/cpu/level_override.h"

#include <atomic>

namespace orva::cpu {
namespace {

constexpr int kNoOverride = -1;

std::atomic<int>& OverrideSlot() {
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

}  // namespace orva::cpu
