/*
 * Keeps one atomic slot per camera in named shared memory, where a process claims a camera by
 * swapping its process token into the slot. Open maps the table and must succeed before the other
 * calls do anything useful. Claims, queries and counts pass each non-zero token to TokenAlive, so
 * a slot left by an ended process reads as free without any clean-up pass.
 */
#include "platform/shm/cameras_in_use.h"

#include <atomic>
#include <new>

#include "platform/shm/process_identity.h"
#include "platform/sys/last_error.h"

namespace orva::shm {
namespace {

constexpr std::uint32_t kLayoutMagic = 0x4F43554Du;  // version 1 of the layout
constexpr std::uint32_t kSlotCount = CamerasInUseTable::kMaxAdapters * CamerasInUseTable::kMaxNodes;

}  // namespace

// This is the shared format itself: processes that map the table must agree on field order and
// sizes, so a changed layout needs another magic.
struct CamerasInUseTable::Layout {
    std::atomic<std::uint32_t> magic;
    std::uint32_t reserved;
    std::atomic<std::uint64_t> slots[kSlotCount];  // claimant's process token, 0 when free
};
// A lock-based atomic would keep its lock outside the mapping, where other processes could not see
// it.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

CamerasInUseTable::Layout* CamerasInUseTable::layout() const {
    return static_cast<Layout*>(memory_.Data());
}

namespace {

bool InRange(std::uint32_t adapterIndex, std::uint32_t nodeNumber) {
    return adapterIndex < CamerasInUseTable::kMaxAdapters &&
           nodeNumber < CamerasInUseTable::kMaxNodes;
}

// Rows of kMaxNodes slots, one per adapter: adapter 2, node 5 gives 2 * 63 + 5 = 131, and the last
// valid pair (15, 62) gives 1007, the end of the 1008 slots. Callers check InRange first.
std::uint32_t SlotIndex(std::uint32_t adapterIndex, std::uint32_t nodeNumber) {
    return adapterIndex * CamerasInUseTable::kMaxNodes + nodeNumber;
}

}  // namespace

bool CamerasInUseTable::Open() {
    if (IsOpen()) return true;
    SharedMemory memory;
    // The initialiser runs only for the first holder. It stores just the magic, as the zero-filled
    // slots already mean free.
    if (!SharedMemory::Open(kName, sizeof(Layout), memory, [](void* p) {
            auto* l = new (p) Layout;
            l->magic.store(kLayoutMagic);
        })) {
        return false;
    }
    // A table that others already hold was not initialised here, so its magic has to be checked.
    // On a mismatch the local mapping is dropped and memory_ stays closed.
    if (static_cast<Layout*>(memory.Data())->magic.load() != kLayoutMagic) {
        orva::sys::SetLastError(orva::sys::kErrorInvalidHandle);
        return false;
    }
    memory_ = std::move(memory);
    return true;
}

CamerasInUseTable::ClaimResult CamerasInUseTable::TryClaim(std::uint32_t adapterIndex,
                                                           std::uint32_t nodeNumber) {
    // A token of 0 means the process could not be identified; storing it would look like a free
    // slot.
    const std::uint64_t self = SelfToken();
    if (!IsOpen() || !InRange(adapterIndex, nodeNumber) || self == 0) return ClaimResult::Invalid;
    std::atomic<std::uint64_t>& slot = layout()->slots[SlotIndex(adapterIndex, nodeNumber)];
    std::uint64_t seen = slot.load();
    for (;;) {
        // On a failed exchange seen holds the slot's current value, so each turn judges the newest
        // claimant.
        if (seen != 0 && TokenAlive(seen)) return ClaimResult::InUse;
        // Free, or left by a process that has ended: take it unless another
        // process got there first (then look again at what it wrote).
        if (slot.compare_exchange_strong(seen, self)) return ClaimResult::Claimed;
    }
}

bool CamerasInUseTable::Release(std::uint32_t adapterIndex, std::uint32_t nodeNumber) {
    if (!IsOpen() || !InRange(adapterIndex, nodeNumber)) return false;
    std::uint64_t self = SelfToken();
    // The exchange succeeds only if the slot still holds our token, so another process's claim is
    // never cleared. self is not const because a failed exchange overwrites it.
    return self != 0 &&
           layout()->slots[SlotIndex(adapterIndex, nodeNumber)].compare_exchange_strong(self, 0);
}

bool CamerasInUseTable::InUse(std::uint32_t adapterIndex, std::uint32_t nodeNumber) const {
    if (!IsOpen() || !InRange(adapterIndex, nodeNumber)) return false;
    const std::uint64_t token = layout()->slots[SlotIndex(adapterIndex, nodeNumber)].load();
    return token != 0 && TokenAlive(token);
}

std::uint32_t CamerasInUseTable::CountInUse() const {
    if (!IsOpen()) return 0;
    std::uint32_t count = 0;
    // Slots are read one after another, so claims made during the loop may or may not be counted.
    for (const auto& slot : layout()->slots) {
        const std::uint64_t token = slot.load();
        if (token != 0 && TokenAlive(token)) ++count;
    }
    return count;
}

}  // namespace orva::shm
