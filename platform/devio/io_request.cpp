/*
 * Holds the result of one request behind a mutex, so that the driver, a canceller and waiting
 * callers may race for it. The first Complete stores data, error and byte count and wakes the
 * waiters; later ones change nothing. Error and Bytes read 0 until then, so callers go through
 * Done or Wait first.
 */
#include <algorithm>
#include <cstring>

#include "platform/devio/devio.h"
#include "platform/sys/wait.h"
#include "platform/sys/clock.h"

namespace orva::devio {

IoRequest::IoRequest(std::uint32_t code, std::span<const std::uint8_t> input,
                     std::span<std::uint8_t> output)
    : code_(code), input_(input), output_(output) {}

bool IoRequest::Complete(std::uint32_t error, std::span<const std::uint8_t> data) {
    sys::Event* event = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (complete_) return false;
        // With 8 bytes of data and an output of 4, 4 are copied and Bytes gives 4; the error stays
        // as passed.
        const std::size_t n = std::min(data.size(), output_.size());
        if (n > 0) std::memmove(output_.data(), data.data(), n);
        complete_ = true;
        error_ = error;
        bytes_ = static_cast<std::uint32_t>(n);
        event = event_;
        // Set the event under the lock, so that a waiter that saw the request
        // complete never sees its event still clear.
        if (event != nullptr) event->Set();
    }
    done_.notify_all();
    // Runs without the mutex, so the action may call Done or Error, which lock it.
    if (onComplete_) onComplete_();
    return true;
}

bool IoRequest::Done() const {
    std::lock_guard lock(mutex_);
    return complete_;
}

bool IoRequest::Wait(std::uint64_t timeoutMillis) {
    std::unique_lock lock(mutex_);
    if (complete_) return true;
    if (timeoutMillis == sys::kInfinite) {
        done_.wait(lock, [this] { return complete_; });
        return true;
    }
    return sys::CurrentClock().WaitUntil(lock, done_, sys::DeadlineAfterMillis(timeoutMillis),
                                         [this] { return complete_; });
}

std::uint32_t IoRequest::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::uint32_t IoRequest::Bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

}  // namespace orva::devio
