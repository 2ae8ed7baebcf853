/*
 * Tracks memory descriptor lists from allocation to free and checks the order of the calls on
 * them. An MDL describes either kernel memory (kernelVa_ set) or user memory (userVa_), and
 * locking or building it fills host_, the address that a later mapping hands out. MdlFlags records
 * the state that each call tests before it acts. A registry under one mutex knows the live MDLs,
 * reuses freed ones and can make a chosen mapping fail.
 */
#include "platform/wdm/mdl.h"

#include <map>

#include "platform/sys/checked_mutex.h"
#include "platform/wdm/bugcheck.h"
#include "platform/wdm/irql.h"
#include "platform/wdm/recycling.h"

namespace orva::wdm {
namespace {

// MDLs kept (poisoned) for reuse once freed.
constexpr std::size_t kSpareMdls = 16;

// The live MDLs with the places that allocated them, and freed MDLs kept
// for reuse: a steady stream of requests allocates none.
class MdlRegistry {
public:
    MdlRegistry() {
        sys::CheckedLock hold(mutex_);
        // Room for the full number of spares up front, so Remove never makes the vector grow.
        spare_.reserve(kSpareMdls);
    }
    ~MdlRegistry() {
        sys::CheckedLock hold(mutex_);
        for (PMDL mdl : spare_) {
            // The poison has to be lifted before delete touches the memory.
            UnpoisonForUse(mdl, sizeof *mdl);
            delete mdl;
        }
    }
    // Takes the spare freed last, if there is one, and resets it so that no flags or addresses of
    // its former use remain.
    PMDL Add(const Where& place) EXCLUDES(mutex_) {
        PMDL mdl = nullptr;
        sys::CheckedLock hold(mutex_);
        if (spare_.empty()) {
            mdl = new MDL;
        } else {
            mdl = spare_.back();
            spare_.pop_back();
            UnpoisonForUse(mdl, sizeof *mdl);
            *mdl = MDL{};
        }
        spareNodes_.Insert(live_, mdl, place);
        return mdl;
    }
    // False when mdl is no live MDL.
    bool Remove(PMDL mdl) EXCLUDES(mutex_) {
        {
            sys::CheckedLock hold(mutex_);
            // The lookup compares addresses only, so an unknown pointer is refused without being
            // read.
            auto it = live_.find(mdl);
            if (it == live_.end()) return false;
            spareNodes_.Erase(live_, it);
            // Up to kSpareMdls freed MDLs stay here poisoned; once the store is full, the MDL is
            // deleted below, after the lock is released.
            if (spare_.size() < kSpareMdls) {
                PoisonFreed(mdl, sizeof *mdl);
                spare_.push_back(mdl);
                return true;
            }
        }
        delete mdl;
        return true;
    }
    // Counts down to one failure: after FailMapping(3) the calls see 3, 2 and 1, the third returns
    // true, and the count rests at 0, where nothing fails.
    bool TakeMappingFailure() EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        if (failMapping_ == 0) return false;
        return --failMapping_ == 0;
    }
    void FailMapping(unsigned n) EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        failMapping_ = n;
    }
    std::vector<std::string> Live() EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        std::vector<std::string> out;
        for (const auto& [mdl, place] : live_) {
            std::string state;
            if (mdl->MdlFlags & MDL_PAGES_LOCKED) state += " locked";
            // Nonpaged pool counts as mapped from the moment it is built and owes no unmap, so it
            // is not listed as such.
            if (mdl->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA &&
                !(mdl->MdlFlags & MDL_SOURCE_IS_NONPAGED_POOL)) {
                state += " mapped";
            }
            // The state words each begin with a blank and substr drops the first, giving for
            // example " (locked mapped)".
            out.push_back("MDL allocated at " + PlaceOf(place) +
                          (state.empty() ? "" : " (" + state.substr(1) + ")"));
        }
        return out;
    }

private:
    using LiveMap = std::map<PMDL, Where>;

    sys::CheckedMutex mutex_;
    LiveMap live_ GUARDED_BY(mutex_);
    SpareNodes<LiveMap> spareNodes_ GUARDED_BY(mutex_){kSpareMdls};
    std::vector<PMDL> spare_ GUARDED_BY(mutex_);
    unsigned failMapping_ GUARDED_BY(mutex_) = 0;
};

MdlRegistry& Mdls() {
    static MdlRegistry registry;
    return registry;
}

// A primary MDL replaces whatever irp->MdlAddress held; a secondary one is not linked to the IRP,
// so the caller has to keep the pointer.
PMDL NewMdl(ULONG length, PIRP irp, BOOLEAN secondary, const Where& where) {
    PMDL mdl = Mdls().Add(where);
    mdl->ByteCount = length;
    mdl->Size = sizeof(MDL);
    if (irp != nullptr && !secondary) irp->MdlAddress = mdl;
    return mdl;
}

}  // namespace

PMDL IoAllocateMdl(PVOID va, ULONG length, BOOLEAN secondary, BOOLEAN /*chargeQuota*/, PIRP irp,
                   Where where) {
    // A zero length yields null and registers nothing, so there is nothing to free.
    if (length == 0) return nullptr;
    PMDL mdl = NewMdl(length, irp, secondary, where);
    mdl->kernelVa_ = va;
    return mdl;
}

PMDL IoAllocateMdl(UserAddress address, ULONG length, BOOLEAN secondary, BOOLEAN /*chargeQuota*/,
                   PIRP irp, Where where) {
    if (length == 0) return nullptr;
    PMDL mdl = NewMdl(length, irp, secondary, where);
    // kernelVa_ stays null, which is how the other calls tell a user buffer from kernel memory.
    mdl->userVa_ = address;
    return mdl;
}

void IoFreeMdl(PMDL mdl, Where where) {
    if (mdl == nullptr) return;
    // Nonpaged pool needs no unmapping, and a partial MDL may have taken its mapping from its
    // source, so neither blocks the free.
    const bool mapped = (mdl->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA) != 0 &&
                        (mdl->MdlFlags & MDL_SOURCE_IS_NONPAGED_POOL) == 0 &&
                        (mdl->MdlFlags & MDL_PARTIAL) == 0;
    if ((mdl->MdlFlags & MDL_PAGES_LOCKED) != 0 || mapped) {
        Bugcheck(Check::MdlFreedWhileLocked,
                 std::string("MDL freed while ") +
                     ((mdl->MdlFlags & MDL_PAGES_LOCKED) != 0 ? "locked" : "mapped"),
                 where);
        return;  // left for the teardown report
    }
    if (!Mdls().Remove(mdl)) {
        Bugcheck(Check::MdlMisuse, "free of an MDL that is not allocated", where);
        return;
    }
}

// Afterwards MmGetSystemAddressForMdlSafe returns the address at once, with no lock step and no
// use of the failure count.
void MmBuildMdlForNonPagedPool(PMDL mdl) {
    mdl->MappedSystemVa = mdl->kernelVa_;
    mdl->host_ = mdl->kernelVa_;
    mdl->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL | MDL_MAPPED_TO_SYSTEM_VA;
}

void MmProbeAndLockPages(PMDL mdl, KPROCESSOR_MODE /*mode*/, LOCK_OPERATION operation,
                         Where where) {
    if ((mdl->MdlFlags & MDL_PAGES_LOCKED) != 0) {
        Bugcheck(Check::MdlMisuse, "MDL locked twice", where);
        return;
    }
    // Kernel memory is neither probed nor pinned, so this path has no IRQL requirement.
    if (mdl->kernelVa_ != nullptr) {
        mdl->host_ = mdl->kernelVa_;
        mdl->MdlFlags |= MDL_PAGES_LOCKED;
        return;
    }
    RequirePassive(PassiveCall::UserMemoryProbe, where);
    // The user address is resolved in the current process, so the call must run in the context of
    // the buffer's owner.
    Process& process = CurrentProcess();
    void* host = process.Resolve(mdl->userVa_, mdl->ByteCount, operation != IoReadAccess);
    // Raised before any field changes, so after a failure the MDL is still unlocked and may be
    // freed. Pin is not tried when Resolve fails.
    if (host == nullptr || !process.Pin(mdl->userVa_)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    // Kept so that MmUnlockPages can unpin in the right process, whichever one is current by then.
    mdl->process_ = &process;
    mdl->host_ = host;
    mdl->pinned_ = true;
    mdl->MdlFlags |= MDL_PAGES_LOCKED;
}

void MmUnlockPages(PMDL mdl, Where where) {
    if ((mdl->MdlFlags & MDL_PAGES_LOCKED) == 0) {
        Bugcheck(Check::MdlMisuse, "unlock of an MDL that is not locked", where);
        return;
    }
    if ((mdl->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA) != 0 &&
        (mdl->MdlFlags & MDL_SOURCE_IS_NONPAGED_POOL) == 0) {
        // Unlocking unmaps too, as on the real system.
        mdl->MdlFlags &= ~MDL_MAPPED_TO_SYSTEM_VA;
        mdl->MappedSystemVa = nullptr;
    }
    // Only user buffers were pinned; MDLs over kernel memory skip this.
    if (mdl->pinned_ && mdl->process_ != nullptr) mdl->process_->Unpin(mdl->userVa_);
    mdl->pinned_ = false;
    mdl->MdlFlags &= ~MDL_PAGES_LOCKED;
}

PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, ULONG /*priority*/, Where where) {
    if ((mdl->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA) != 0) return mdl->MappedSystemVa;
    // A partial MDL passes without a lock of its own because it relies on the pages its source has
    // locked.
    if ((mdl->MdlFlags & (MDL_PAGES_LOCKED | MDL_PARTIAL)) == 0) {
        Bugcheck(Check::MdlMisuse, "mapping of an MDL whose pages are not locked", where);
        return nullptr;
    }
    // Reached only by a new mapping, so asking again for a mapped MDL does not use up the count.
    if (Mdls().TakeMappingFailure()) return nullptr;
    mdl->MappedSystemVa = mdl->host_;
    mdl->MdlFlags |= MDL_MAPPED_TO_SYSTEM_VA;
    return mdl->MappedSystemVa;
}

void MmUnmapLockedPages(PVOID /*address*/, PMDL mdl, Where where) {
    if ((mdl->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA) == 0) {
        Bugcheck(Check::MdlMisuse, "unmap of an MDL that is not mapped", where);
        return;
    }
    // The lock and host_ remain, so the MDL can be mapped again later.
    mdl->MdlFlags &= ~MDL_MAPPED_TO_SYSTEM_VA;
    mdl->MappedSystemVa = nullptr;
}

// For a user buffer the result is the user address as a number in pointer form, meant for offset
// arithmetic as in IoBuildPartialMdl.
PVOID MmGetMdlVirtualAddress(const MDL* mdl) {
    if (mdl->kernelVa_ != nullptr) return mdl->kernelVa_;
    return reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(mdl->userVa_.value));
}

// Describes part of source in target, where va is counted from MmGetMdlVirtualAddress(source).
// With a source at 0x1000 of 0x300 bytes, va 0x1100 and length 0 give offset 0x100 and length
// 0x200. The range is not checked, so the caller must keep it inside the source.
void IoBuildPartialMdl(PMDL source, PMDL target, PVOID va, ULONG length) {
    const auto offset =
        static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(va) -
                           reinterpret_cast<std::uintptr_t>(MmGetMdlVirtualAddress(source)));
    if (length == 0) length = source->ByteCount - offset;
    target->ByteCount = length;
    target->ByteOffset = offset;
    target->MdlFlags = MDL_PARTIAL;
    if (source->kernelVa_ != nullptr)
        target->kernelVa_ = static_cast<std::uint8_t*>(source->kernelVa_) + offset;
    else
        target->userVa_ = source->userVa_ + offset;
    // The addresses are copied and no pin is taken, so the source must stay locked while the
    // target is in use. A source not yet locked or built has no host_, and the target then gets no
    // address to map.
    if (source->host_ != nullptr) {
        target->host_ = static_cast<std::uint8_t*>(source->host_) + offset;
        if ((source->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA) != 0) {
            target->MappedSystemVa = target->host_;
            target->MdlFlags |= MDL_MAPPED_TO_SYSTEM_VA;
        }
    }
}

void FailMdlMapping(unsigned n) { Mdls().FailMapping(n); }
std::vector<std::string> LiveMdls() { return Mdls().Live(); }

}  // namespace orva::wdm
