/*
 * Records console operations in one process-wide state instead of performing them. Every access
 * takes the same mutex, and Snapshot returns a copy, so a caller can examine it without holding
 * the lock.
 */
#include "platform/debug_output/console.h"

#include <mutex>

namespace orva::console {
namespace {

std::mutex& StateMutex() {
    static std::mutex m;
    return m;
}

State& Current() {
    static State state;
    return state;
}

}  // namespace

void ReopenStdout(std::string_view device, std::string_view mode) {
    std::lock_guard lock(StateMutex());
    State& s = Current();
    // Counts every call, while device and mode keep only the latest values.
    ++s.reopenCount;
    s.device = device;
    s.mode = mode;
}

void SetTitle(std::string_view title) {
    std::lock_guard lock(StateMutex());
    Current().title = title;
}

void SetTextAttribute(std::uint16_t attribute) {
    std::lock_guard lock(StateMutex());
    Current().attribute = attribute;
}

State Snapshot() {
    std::lock_guard lock(StateMutex());
    return Current();
}

void Reset() {
    std::lock_guard lock(StateMutex());
    Current() = State{};
}

}  // namespace orva::console
