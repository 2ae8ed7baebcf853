// Simulated processes: each thread acts in a current process (the default
// one, or another a test chooses), so one program can play several. A process
// has one table of 32-bit handles and a 32-bit user address space into which
// the caller's buffers are mapped (outputs writable, inputs read-only) for as
// long as a request or a lock holds them.
//
// A user address is a type of its own that cannot be dereferenced: drivers
// reach user memory only through a probe in the owning process's context
// (MmProbeAndLockPages, ProbeForRead/Write, CopyFromUserMemory).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "platform/wdm/where.h"

#include "platform/sys/checked_mutex.h"
#include "platform/wdm/ntstatus.h"
#include "platform/wdm/recycling.h"
#include "platform/wdm/types.h"

namespace orva::wdm {

class Object;

// Trivial, so that request parameters can hold it in a union.
struct UserAddress {
    std::uint32_t value;
    explicit operator bool() const { return value != 0; }
    UserAddress operator+(std::uint32_t offset) const { return UserAddress{value + offset}; }
    friend bool operator==(UserAddress, UserAddress) = default;
};

// The structured-exception stand-in: raised where a real system would raise
// an access violation; drivers catch it where they run "under exception
// protection".
struct StructuredException {
    NTSTATUS code;
};
[[noreturn]] void ExRaiseStatus(NTSTATUS status);

class Process {
public:
    explicit Process(std::string name, std::uint32_t id);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    const std::string& Name() const { return name_; }
    std::uint32_t Id() const { return id_; }
    bool IsSystem() const { return id_ == 0; }

    // --- handles ---
    // Enters object (one reference moves to the table) under a new handle.
    HANDLE AddHandle(Object* object, ACCESS_MASK access) EXCLUDES(mutex_);
    // The object of handle with one reference taken, and its access; null for
    // an unknown or closed handle.
    Object* ReferenceHandle(HANDLE handle, ACCESS_MASK* access) EXCLUDES(mutex_);
    // Removes handle and returns its object (the table's reference moves to
    // the caller); null when unknown.
    Object* RemoveHandle(HANDLE handle) EXCLUDES(mutex_);
    std::vector<HANDLE> Handles() const EXCLUDES(mutex_);

    // --- user memory ---
    // Maps size bytes at host into the address space; each map is a new
    // region with one hold. Null address for size 0 or a null host.
    UserAddress Map(void* host, std::uint32_t size, bool writable) EXCLUDES(mutex_);
    // Drops a hold of the region at base; the region goes when neither holds
    // nor locks remain.
    void Unmap(UserAddress base) EXCLUDES(mutex_);
    // The host address of [address, address + size) when it lies inside one
    // region with the access asked for; null otherwise.
    void* Resolve(UserAddress address, std::uint32_t size, bool write) EXCLUDES(mutex_);
    // Pins the region holding address (MDL lock) or releases the pin.
    bool Pin(UserAddress address) EXCLUDES(mutex_);
    void Unpin(UserAddress address) EXCLUDES(mutex_);
    // Regions with pins left, as "address+size" texts.
    std::vector<std::string> PinnedRegions() const EXCLUDES(mutex_);
    bool Ended() const { return ended_; }
    void MarkEnded() { ended_ = true; }

private:
    struct HandleEntry {
        Object* object;
        ACCESS_MASK access;
    };
    struct Region {
        std::uint32_t size;
        std::uint8_t* host;
        bool writable;
        int holds;
        int pins;
    };
    std::map<std::uint32_t, Region>::iterator RegionOf(std::uint32_t address) REQUIRES(mutex_);
    std::map<std::uint32_t, HandleEntry>::iterator EntryOf(HANDLE handle) REQUIRES(mutex_);

    const std::string name_;
    const std::uint32_t id_;
    mutable sys::CheckedMutex mutex_;
    std::map<std::uint32_t, HandleEntry> handles_ GUARDED_BY(mutex_);
    std::vector<std::uint16_t> generations_ GUARDED_BY(mutex_);
    std::vector<std::uint32_t> freeSlots_ GUARDED_BY(mutex_);
    using Regions = std::map<std::uint32_t, Region>;
    Regions regions_ GUARDED_BY(mutex_);
    // Regions come and go with each request: their map nodes are reused.
    SpareNodes<Regions> spareRegions_ GUARDED_BY(mutex_){8};
    std::uint32_t nextAddress_ GUARDED_BY(mutex_);
    bool ended_ = false;
};

// The system process (kernel handles) and the default user process.
Process& SystemProcess();
Process& DefaultProcess();
// The process the calling thread acts in.
Process& CurrentProcess();

// A new simulated process (tests that play two processes).
std::shared_ptr<Process> CreateSimulatedProcess(std::string name);

// Makes the calling thread act in process for one scope.
class ScopedProcess {
public:
    explicit ScopedProcess(Process& process);
    ~ScopedProcess();
    ScopedProcess(const ScopedProcess&) = delete;
    ScopedProcess& operator=(const ScopedProcess&) = delete;

private:
    Process* previous_;
};

// Checks that [address, address + length) is mapped in the current process
// with the access asked for; raises STATUS_ACCESS_VIOLATION otherwise.
// Passive level only.
void ProbeForRead(UserAddress address, SIZE_T length, ULONG alignment, Where where = Where::Here());
void ProbeForWrite(UserAddress address, SIZE_T length, ULONG alignment,
                   Where where = Where::Here());
// Copies length bytes of user memory of the current process into
// destination; raises STATUS_ACCESS_VIOLATION when they are not mapped.
void CopyFromUserMemory(void* destination, UserAddress source, SIZE_T length,
                        Where where = Where::Here());
// Copies into user memory of the current process; raises likewise.
void CopyToUserMemory(UserAddress destination, const void* source, SIZE_T length,
                      Where where = Where::Here());

}  // namespace orva::wdm
