// A process-wide value that tests may replace for one scope.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace orva::sys {

template <typename T>
class Override {
public:
    // The installed value, if any.
    std::optional<T> Current() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    // Installs value and returns what was installed before.
    std::optional<T> Exchange(std::optional<T> value) {
        std::lock_guard lock(mutex_);
        std::swap(value_, value);
        return value;
    }

private:
    mutable std::mutex mutex_;
    std::optional<T> value_;
};

// Installs a value into an Override until destroyed.
template <typename T>
class ScopedOverride {
public:
    ScopedOverride(Override<T>& slot, T value)
        : slot_(slot), previous_(slot.Exchange(std::move(value))) {}
    ~ScopedOverride() { slot_.Exchange(std::move(previous_)); }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    Override<T>& slot_;
    std::optional<T> previous_;
};

}  // namespace orva::sys
