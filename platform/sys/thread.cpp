/*
 * Runs a callable on its own std::thread and reports its end through a State block shared by the
 * Thread object and the running lambda. That sharing lets the lambda finish after the object is
 * gone. The lambda sets the ended flag under the mutex and then notifies, and Wait and Running
 * read the flag under the same mutex. Start must succeed before Wait can do anything but fail.
 */
#include "platform/sys/thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "platform/sys/clock.h"
#include "platform/sys/last_error.h"

namespace orva::sys {

struct Thread::State {
    std::mutex mutex;
    std::condition_variable cv;
    bool ended = false;
};

namespace {
std::atomic<std::uint32_t> gNextThreadId{1};
}

Thread::~Thread() {
    if (!thread_.joinable()) return;
    if (Running()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

bool Thread::Start(std::function<void()> body) {
    // state_ stays set after Wait or Detach, so one object starts at most one thread. A failed
    // start leaves it null and may be retried.
    if (thread_.joinable() || state_) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    auto state = std::make_shared<State>();
    try {
        thread_ = std::thread([state, body = std::move(body)] {
            try {
                body();
            } catch (...) {
                // A body's exception ends only its own thread.
            }
            {
                // Setting the flag under the lock keeps a waiter from missing the notify between
                // its check and its sleep.
                std::lock_guard lock(state->mutex);
                state->ended = true;
            }
            state->cv.notify_all();
        });
    } catch (const std::system_error& e) {
        SetLastError(ErrorFromErrno(e.code().value()));
        return false;
    }
    state_ = std::move(state);
    // A refused thread uses up no number.
    id_ = gNextThreadId.fetch_add(1);
    return true;
}

WaitResult Thread::Wait(std::uint64_t timeoutMillis) {
    if (!state_) {
        SetLastError(kErrorInvalidHandle);
        return WaitResult::Failed;
    }
    {
        std::unique_lock lock(state_->mutex);
        auto ended = [this] { return state_->ended; };
        if (timeoutMillis == kInfinite) {
            state_->cv.wait(lock, ended);
        } else if (!CurrentClock().WaitUntil(lock, state_->cv, DeadlineAfterMillis(timeoutMillis),
                                             ended)) {
            return WaitResult::TimedOut;
        }
    }
    if (thread_.joinable()) thread_.join();
    return WaitResult::Signalled;
}

bool Thread::Running() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return !state_->ended;
}

void Thread::Detach() {
    if (thread_.joinable()) thread_.detach();
}

}  // namespace orva::sys
