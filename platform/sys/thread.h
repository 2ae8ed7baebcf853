// A thread of the process whose end can be awaited with a time-out on the
// current clock.
//
// There is deliberately no way to kill a thread: threads end by returning,
// and a caller that cannot wait any longer lets go of the thread instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/sys/wait.h"

namespace orva::sys {

class Thread {
public:
    Thread() = default;
    // A thread that still runs is let go (as Detach()); one that ended is joined.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts body on a new thread. False (with the last error set) when the
    // system refuses a thread or this object already has one.
    bool Start(std::function<void()> body);

    // Waits for the body to return; Signalled once it has (the thread is then
    // joined), TimedOut while it still runs, Failed when nothing was started.
    WaitResult Wait(std::uint64_t timeoutMillis = kInfinite);

    // True while a started body has not returned.
    bool Running() const;

    // Lets the thread run on without this object; it cleans up after itself.
    void Detach();

    // A process-unique number of the started thread (0 before Start).
    std::uint32_t Id() const { return id_; }

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
    std::uint32_t id_ = 0;
};

}  // namespace orva::sys
