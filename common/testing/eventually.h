// Waiting in a test for something another thread does when no event marks
// it: the condition is polled every millisecond until it holds, with a real
// time limit far beyond any normal wait so that a loaded (sanitizer) build
// does not fail a test whose outcome is merely late.
#pragma once

#include <chrono>
#include <thread>

namespace orva::testing {

inline constexpr std::chrono::seconds kEventuallyLimit{60};

// Calls step (may be empty work) and then checks pred until pred holds or
// the limit passes; returns whether pred held.
template <typename Pred, typename Step>
bool EventuallyWith(Pred pred, Step step) {
    const auto deadline = std::chrono::steady_clock::now() + kEventuallyLimit;
    for (;;) {
        step();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

template <typename Pred>
bool Eventually(Pred pred) {
    return EventuallyWith(pred, [] {});
}

}  // namespace orva::testing
