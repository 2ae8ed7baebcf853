/*
 * Implements simulated processes, each with a handle table and a 32-bit address space laid over
 * host buffers, both guarded by the process's mutex. Map gives a buffer an address, and Resolve
 * turns that address back into a host pointer after checking range and write access. The probe and
 * copy functions go through Resolve in the thread's current process and raise an exception when it
 * fails. A region lives while it has holds or pins, and a handle carries a generation so that a
 * closed one is not mistaken for its slot's next user.
 */
#include "platform/wdm/process.h"

#include <atomic>
#include <cstring>

#include "platform/wdm/bugcheck.h"
#include "platform/wdm/irql.h"
#include "platform/wdm/object.h"

namespace orva::wdm {
namespace {

constexpr std::uint32_t kPage = 0x1000;
constexpr std::uint32_t kLowestAddress = 0x00010000;
constexpr std::uint32_t kHighestAddress = 0x7FFF0000;
// Each process starts its addresses elsewhere, so that an address of one
// process is unlikely to name memory of another.
constexpr std::uint32_t kProcessStride = 0x01000000;

// Ids 0 and 1 belong to the system and default processes, so created ones start at 2.
std::atomic<std::uint32_t> gNextProcessId{2};

// Null means the default process, so a thread needs no setup before it uses user memory.
thread_local Process* tCurrent = nullptr;

// Rounds up to whole pages: 0x1001 becomes 0x2000, while 0x1000 stays as it is.
std::uint32_t RoundUp(std::uint32_t size) { return (size + kPage - 1) & ~(kPage - 1); }

}  // namespace

void ExRaiseStatus(NTSTATUS status) { throw StructuredException{status}; }

// The starting cursor repeats every 64 ids: id 1 starts at 0x01010000, and id 65 does too.
Process::Process(std::string name, std::uint32_t id)
    : name_(std::move(name)), id_(id), nextAddress_(kLowestAddress + (id % 64) * kProcessStride) {}

Process::~Process() {
    std::map<std::uint32_t, HandleEntry> left;
    {
        // Entries are moved out under the lock and dereferenced after it is released, so that an
        // object's teardown does not run with mutex_ held.
        sys::CheckedLock hold(mutex_);
        left.swap(handles_);
    }
    for (auto& [slot, entry] : left) entry.object->Dereference();
}

// Reuses the most recently freed slot before growing the table. A return of 0 means the table is
// full; nothing was entered, so the reference stays with the caller.
HANDLE Process::AddHandle(Object* object, ACCESS_MASK access) {
    sys::CheckedLock hold(mutex_);
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(generations_.size());
        if (slot >= 0xFFFF) return 0;
        generations_.push_back(1);
    }
    handles_[slot] = HandleEntry{object, access};
    // The low 16 bits hold slot + 1, so they are never zero in a valid handle, and the generation
    // sits above them. Slot 0 in generation 1 gives 0x00010001 plus the flag bits. EntryOf and
    // Handles depend on this same layout.
    const HANDLE handle =
        kProcessHandleBit | (static_cast<HANDLE>(generations_[slot]) << 16) | (slot + 1);
    return IsSystem() ? (handle | kKernelHandleBit) : handle;
}

std::map<std::uint32_t, Process::HandleEntry>::iterator Process::EntryOf(HANDLE handle) {
    if ((handle & kProcessHandleBit) == 0) return handles_.end();
    // A handle resolves only in its own kind of table: kernel handles in the system process, the
    // others in user processes.
    if (((handle & kKernelHandleBit) != 0) != IsSystem()) return handles_.end();
    // Low bits of zero wrap to 0xFFFFFFFF here, which the size check below rejects.
    const std::uint32_t slot = (handle & 0xFFFF) - 1;
    const std::uint32_t generation = (handle >> 16) & 0x3FFF;
    if (slot >= generations_.size() || generations_[slot] != generation) return handles_.end();
    return handles_.find(slot);
}

Object* Process::ReferenceHandle(HANDLE handle, ACCESS_MASK* access) {
    sys::CheckedLock hold(mutex_);
    auto it = EntryOf(handle);
    if (it == handles_.end()) return nullptr;
    // Taken under the lock, so a concurrent RemoveHandle cannot give the table's reference away
    // between the lookup and this step.
    it->second.object->Reference();
    if (access != nullptr) *access = it->second.access;
    return it->second.object;
}

Object* Process::RemoveHandle(HANDLE handle) {
    sys::CheckedLock hold(mutex_);
    auto it = EntryOf(handle);
    if (it == handles_.end()) return nullptr;
    const std::uint32_t slot = it->first;
    Object* object = it->second.object;
    handles_.erase(it);
    // Changing the generation makes old copies of the handle fail in EntryOf once the slot is
    // reused. It runs from 1 to 0x3FFF and then returns to 1, so it fits its 14 bits and is never
    // 0.
    generations_[slot] = static_cast<std::uint16_t>((generations_[slot] % 0x3FFF) + 1);
    freeSlots_.push_back(slot);
    return object;
}

std::vector<HANDLE> Process::Handles() const {
    sys::CheckedLock hold(mutex_);
    std::vector<HANDLE> out;
    for (const auto& [slot, entry] : handles_) {
        HANDLE handle =
            kProcessHandleBit | (static_cast<HANDLE>(generations_[slot]) << 16) | (slot + 1);
        out.push_back(IsSystem() ? (handle | kKernelHandleBit) : handle);
    }
    return out;
}

// Searches for a gap that fits the rounded size and its guard page. For size 0x1800 the span is
// 0x3000, so a first region at 0x01010000 moves the cursor to 0x01013000.
UserAddress Process::Map(void* host, std::uint32_t size, bool writable) {
    if (host == nullptr || size == 0) return {};
    const std::uint32_t span = RoundUp(size) + kPage;  // one guard page after each region
    sys::CheckedLock hold(mutex_);
    // First fit from the cursor, wrapping once.
    for (int pass = 0; pass < 2; ++pass) {
        std::uint32_t candidate = pass == 0 ? nextAddress_ : kLowestAddress;
        while (candidate <= kHighestAddress - span) {
            auto next = regions_.lower_bound(candidate);
            // The region below may reach past the candidate; if so, the search resumes behind that
            // region's guard page.
            if (next != regions_.begin()) {
                auto prev = std::prev(next);
                const std::uint32_t prevEnd = prev->first + RoundUp(prev->second.size) + kPage;
                if (prevEnd > candidate) {
                    candidate = prevEnd;
                    continue;
                }
            }
            if (next == regions_.end() || next->first >= candidate + span) {
                spareRegions_.Insert(
                    regions_, candidate,
                    Region{size, static_cast<std::uint8_t*>(host), writable, 1, 0});
                // Moving the cursor on, rather than restarting at the lowest address, delays the
                // reuse of freed addresses, so a stale one is more likely to fail.
                nextAddress_ = candidate + span;
                return UserAddress{candidate};
            }
            candidate = next->first + RoundUp(next->second.size) + kPage;
        }
    }
    return {};
}

// Finds the last region starting at or below address. The limit is the exact mapped size, not the
// rounded one, so the rest of the last page counts as unmapped.
std::map<std::uint32_t, Process::Region>::iterator Process::RegionOf(std::uint32_t address) {
    auto it = regions_.upper_bound(address);
    if (it == regions_.begin()) return regions_.end();
    --it;
    if (address >= it->first + it->second.size) return regions_.end();
    return it;
}

void Process::Unmap(UserAddress base) {
    sys::CheckedLock hold(mutex_);
    auto it = regions_.find(base.value);
    if (it == regions_.end()) return;
    // Pins outlast the holds: a region still locked stays resolvable after its last Unmap, and
    // Unpin then erases it.
    if (--it->second.holds <= 0 && it->second.pins <= 0) spareRegions_.Erase(regions_, it);
}

void* Process::Resolve(UserAddress address, std::uint32_t size, bool write) {
    sys::CheckedLock hold(mutex_);
    auto it = RegionOf(address.value);
    if (it == regions_.end()) return nullptr;
    // Summed in 64 bits, so a range reaching past 4 GB cannot wrap round and seem to fit.
    const std::uint64_t end = std::uint64_t{address.value} + size;
    if (end > std::uint64_t{it->first} + it->second.size) return nullptr;
    if (write && !it->second.writable) return nullptr;
    // The pointer is used after the lock is released, so the caller depends on a hold or pin to
    // keep the region mapped.
    return it->second.host + (address.value - it->first);
}

bool Process::Pin(UserAddress address) {
    sys::CheckedLock hold(mutex_);
    auto it = RegionOf(address.value);
    if (it == regions_.end()) return false;
    ++it->second.pins;
    return true;
}

void Process::Unpin(UserAddress address) {
    sys::CheckedLock hold(mutex_);
    auto it = RegionOf(address.value);
    if (it == regions_.end()) return;
    if (--it->second.pins <= 0 && it->second.holds <= 0) spareRegions_.Erase(regions_, it);
}

std::vector<std::string> Process::PinnedRegions() const {
    sys::CheckedLock hold(mutex_);
    std::vector<std::string> out;
    for (const auto& [base, region] : regions_) {
        if (region.pins > 0) {
            char text[48];
            std::snprintf(text, sizeof text, "0x%08X+%u", base, region.size);
            out.emplace_back(text);
        }
    }
    return out;
}

Process& SystemProcess() {
    static Process process("System", 0);
    return process;
}

Process& DefaultProcess() {
    static Process process("default", 1);
    return process;
}

Process& CurrentProcess() { return tCurrent != nullptr ? *tCurrent : DefaultProcess(); }

std::shared_ptr<Process> CreateSimulatedProcess(std::string name) {
    return std::make_shared<Process>(std::move(name), gNextProcessId.fetch_add(1));
}

// Scopes nest by restoring the previous pointer, which may be null for the default process. They
// must end on the same thread, in reverse order.
ScopedProcess::ScopedProcess(Process& process) : previous_(tCurrent) { tCurrent = &process; }
ScopedProcess::~ScopedProcess() { tCurrent = previous_; }

namespace {

void* ProbeOrRaise(UserAddress address, SIZE_T length, bool write, const Where& where) {
    RequirePassive(PassiveCall::UserMemoryProbe, where);
    // An empty range succeeds without a look at the address, and the null result tells the copy
    // functions to skip the copy. The IRQL check above still applies.
    if (length == 0) return nullptr;
    // Rejected before the cast, which would otherwise cut a length of 0x100000008 down to 8 and
    // let it pass.
    if (length > 0xFFFFFFFFu) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    void* host = CurrentProcess().Resolve(address, static_cast<std::uint32_t>(length), write);
    if (host == nullptr) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    return host;
}

}  // namespace

void ProbeForRead(UserAddress address, SIZE_T length, ULONG /*alignment*/, Where where) {
    ProbeOrRaise(address, length, false, where);
}

void ProbeForWrite(UserAddress address, SIZE_T length, ULONG /*alignment*/, Where where) {
    ProbeOrRaise(address, length, true, where);
}

void CopyFromUserMemory(void* destination, UserAddress source, SIZE_T length, Where where) {
    if (void* host = ProbeOrRaise(source, length, false, where)) {
        std::memcpy(destination, host, length);
    }
}

void CopyToUserMemory(UserAddress destination, const void* source, SIZE_T length, Where where) {
    if (void* host = ProbeOrRaise(destination, length, true, where)) {
        std::memcpy(host, source, length);
    }
}

}  // namespace orva::wdm
