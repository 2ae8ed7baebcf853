// A lock that processes share by name: one holder at a time on the whole
// machine, taken with a wait that times out on the current clock.
//
// It behaves as an auto-reset event created signalled that each holder sets
// again when done: the first taker gets it at once, later ones wait until it
// is given back. It records its holder's process, so a lock whose holder has
// ended is free, as the event would be once its last holder vanished.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/shm/shared_memory.h"
#include "platform/sys/wait.h"

namespace orva::shm {

class CrossProcessLock {
public:
    CrossProcessLock() = default;

    // Opens (creating when needed) the lock of that name. False, with the last
    // error set, when it cannot be opened.
    static bool Open(std::string_view name, CrossProcessLock& out);

    // Takes the lock for the calling process, waiting up to timeoutMillis.
    orva::sys::WaitResult Take(std::uint64_t timeoutMillis);
    // Gives the lock back when the calling process holds it.
    void Release();

    bool Valid() const { return memory_.Valid(); }

    // The process token of the holder, 0 when free (tests).
    std::uint64_t Holder() const;
    // Marks the lock as held by the process of token (tests that stand in for
    // another process); false when it is held already.
    bool TakeFor(std::uint64_t token);

    static std::string ObjectName(std::string_view name);

private:
    struct Shared;
    Shared* shared() const;
    SharedMemory memory_;
};

// Holds a lock from a successful take until dropped.
class CrossProcessLockOwner {
public:
    CrossProcessLockOwner() = default;
    // Takes lock, waiting up to timeoutMillis; Owns() tells whether it did.
    CrossProcessLockOwner(CrossProcessLock& lock, std::uint64_t timeoutMillis);
    ~CrossProcessLockOwner();
    CrossProcessLockOwner(const CrossProcessLockOwner&) = delete;
    CrossProcessLockOwner& operator=(const CrossProcessLockOwner&) = delete;

    bool Owns() const { return lock_ != nullptr; }
    void Release();

private:
    CrossProcessLock* lock_ = nullptr;
};

}  // namespace orva::shm
