/*
 * Keeps one flag under a mutex: Signal sets it and Wait clears it, so an early signal is kept and
 * several before one wait count once.
 */
#include "platform/fireapi/completion_event.h"

#include "platform/sys/clock.h"

namespace orva::fireapi {

void CompletionEvent::Signal() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    cv_.notify_all();
}

bool CompletionEvent::Wait(std::uint32_t timeoutMillis) {
    sys::Clock& clock = sys::CurrentClock();
    // Widened before multiplying, since long time-outs in microseconds overflow 32 bits.
    const std::uint64_t deadline = clock.NowMicros() + std::uint64_t{timeoutMillis} * 1000;
    std::unique_lock lock(mutex_);
    if (!clock.WaitUntil(lock, cv_, deadline, [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
}

}  // namespace orva::fireapi
