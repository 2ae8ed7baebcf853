// Test-only override of the processor level the primitive library detects.
//
// While a ScopedLevelOverride lives, level detection stores the given level
// instead of the one the processor's features select, so a test can run every
// dispatch entry at every level. Nothing in production installs one.
#pragma once

#include <optional>

namespace orva::cpu {

// The forced level, if a test has installed one.
std::optional<int> LevelOverride();

class ScopedLevelOverride {
public:
    explicit ScopedLevelOverride(int level);
    ~ScopedLevelOverride();
    ScopedLevelOverride(const ScopedLevelOverride&) = delete;
    ScopedLevelOverride& operator=(const ScopedLevelOverride&) = delete;

private:
    int previous_;
};

// Forces the AVX2 kernels of the primitive library on or off while it lives,
// whatever the processor reports (they are only ever chosen at level 4).
// Forcing them on is for hosts that have AVX2.
std::optional<bool> Avx2KernelOverride();

class ScopedAvx2KernelOverride {
public:
    explicit ScopedAvx2KernelOverride(bool use);
    ~ScopedAvx2KernelOverride();
    ScopedAvx2KernelOverride(const ScopedAvx2KernelOverride&) = delete;
    ScopedAvx2KernelOverride& operator=(const ScopedAvx2KernelOverride&) = delete;

private:
    int previous_;
};

}  // namespace orva::cpu
