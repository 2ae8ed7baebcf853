// An event that processes share by name, with waits on the current clock.
//
// Manual reset stays signalled until Reset(); auto reset releases one waiter
// (of any process) per Set() and clears itself. The mode and the initial state
// are taken from the process that creates the event, that is the first holder
// (shared_memory.h); later openers get the event as it is.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/shm/shared_memory.h"
#include "platform/sys/wait.h"

namespace orva::shm {

class NamedEvent {
public:
    enum class Mode : std::uint32_t { ManualReset = 1, AutoReset = 2 };

    NamedEvent() = default;

    // False, with the last error set, when the event cannot be opened.
    static bool Open(std::string_view name, Mode mode, bool initiallySignalled, NamedEvent& out);

    void Set();
    void Reset();
    orva::sys::WaitResult Wait(std::uint64_t timeoutMillis = orva::sys::kInfinite);

    bool Valid() const { return memory_.Valid(); }

    // The object behind an event name (for SharedMemory::Unlink).
    static std::string ObjectName(std::string_view name);

private:
    struct Shared;
    Shared* shared() const;
    SharedMemory memory_;
};

}  // namespace orva::shm
