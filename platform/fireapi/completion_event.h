// The completion event of an isochronous channel: auto-reset, waited on with
// a time-out on the process clock, so tests drive it with a VirtualClock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orva::fireapi {

class CompletionEvent {
public:
    void Signal();
    // True when signalled within timeoutMillis; the signal is consumed.
    bool Wait(std::uint32_t timeoutMillis);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

}  // namespace orva::fireapi
