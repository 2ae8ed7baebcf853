// Named shared memory that every process of the machine can open.
//
// A mapping behaves as a named mapping of the platform the suite came from:
// it vanishes with its last holder. The process that opens a name nobody else
// holds gets it zero-filled (and may initialise it before anybody else sees
// it), whatever a process that died earlier left in it. Holders are tracked
// with a shared lock on the object, which the system drops when a process ends.
//
// Names live under a namespace (ORVA_SHM_NAMESPACE, default "orva"), so that
// tests can keep their objects apart from each other and from a running
// system with ScopedNamespace.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/sys/override.h"

namespace orva::shm {

class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Opens the named mapping of size bytes, creating it when needed. When no
    // other process holds it, it starts zero-filled and initialise (if given)
    // runs on it before any other process can map it. False, with the last
    // error set, for a bad name or size or when the system refuses.
    static bool Open(std::string_view name, std::size_t size, SharedMemory& out,
                     const std::function<void(void*)>& initialise = {});

    void* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    bool Valid() const { return data_ != nullptr; }

    // Unmaps and lets go of the mapping.
    void Close();

    // Removes the name, so that the next Open creates a new object; holders
    // keep the one they have (test clean-up).
    static void Unlink(std::string_view name);

private:
    int fd_ = -1;
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

// The system name of a shared object: "/<namespace>.<name>".
std::string SystemName(std::string_view name);

class ScopedNamespace {
public:
    explicit ScopedNamespace(std::string space);

private:
    orva::sys::ScopedOverride<std::string> scope_;
};

}  // namespace orva::shm
