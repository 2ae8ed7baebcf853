/*
 * Carries IRPs through simulated driver stacks and reports misuse on the way. An IRP comes from a
 * registry of live blocks, moves one stack location down with IoCallDriver and back up in
 * IoCompleteRequest, which runs completion routines and ends the request. IrpState, guarded by its
 * mutex, records the phase and the marks that the checks compare. A hold count starts at one for
 * the owner; a send and a completion walk add their own while they run, and whoever drops the last
 * hold retires the block to quarantine.
 */
#include "platform/wdm/irp.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/wdm/bugcheck.h"
#include "platform/wdm/internal.h"
#include "platform/wdm/mdl.h"
#include "platform/wdm/pool.h"
#include "platform/wdm/recycling.h"
#include "platform/wdm/spin_lock.h"
#include "platform/wdm/system_internal.h"
#include "platform/wdm/thread_context.h"

namespace orva::wdm {
namespace {

// Allocation and release of a built request's system buffer pass the same tag; change it here
// only, so that they stay matched.
constexpr ULONG kBufferTag = MakeTag("IoBf");
// Freed IRPs stay readable for a while, so that a late second completion of
// one is reported instead of touching freed memory.
constexpr std::size_t kQuarantine = 64;
// IRPs past the quarantine kept (poisoned) for reuse.
constexpr std::size_t kSpare = 64;

}  // namespace

// An IRP and the stand-in's record of it, allocated together.
struct IrpBlock {
    explicit IrpBlock(int stackSize) : state(stackSize) {
        // The two parts point at each other: state_ leads from the IRP to its record, and block
        // leads from the record to the allocation that Retire files away.
        irp.state_ = &state;
        state.block = this;
    }
    // Makes the block that of a new IRP.
    void Renew(int stackSize) {
        // Rebuilding the IRP wipes every field of its former use, state_ included, so that pointer
        // has to be set again. The record is reset in place and keeps its mutex.
        std::destroy_at(&irp);
        std::construct_at(&irp);
        irp.state_ = &state;
        state.Prepare(stackSize);
        state.block = this;
    }

    // A spare block's IRP and stack locations are poisoned, so that a
    // driver's use of a freed IRP is reported; the record's own containers
    // stay readable, since the leak checker does not follow pointers kept
    // in poisoned memory and would report their buffers as leaked.
    void Poison() {
        PoisonFreed(&irp, sizeof irp);
        PoisonFreed(state.stack.data(), state.stack.size_bytes());
    }
    // Must run before Renew or a delete touches the block. state.stack still names the range that
    // Poison covered, because Prepare picks another one only later.
    void Unpoison() {
        UnpoisonForUse(&irp, sizeof irp);
        UnpoisonForUse(state.stack.data(), state.stack.size_bytes());
    }

    IRP irp;
    IrpState state;
};

namespace {

// The live IRPs (for the leak report), the quarantine of freed ones and the
// spare blocks that new IRPs reuse.
class IrpRegistry {
public:
    IrpRegistry() {
        sys::CheckedLock hold(mutex_);
        // Retire never lets spare_ grow past kSpare, so its push_back does not reallocate. live_
        // has no such bound and may still grow.
        live_.reserve(kQuarantine);
        spare_.reserve(kSpare);
    }
    PIRP Add(int stackSize, const Where& where) EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        IrpBlock* block = nullptr;
        if (spare_.empty()) {
            block = new IrpBlock(stackSize);
        } else {
            block = spare_.back();
            spare_.pop_back();
            block->Unpoison();
            block->Renew(stackSize);
        }
        block->state.place = where;
        // Equals the block's position in live_, which lets Retire remove it without a search.
        block->state.liveIndex = live_.size();
        live_.push_back(block);
        return &block->irp;
    }
    void Retire(PIRP irp) EXCLUDES(mutex_) {
        IrpBlock* block = irp->state_->block;
        IrpBlock* evicted = nullptr;
        {
            sys::CheckedLock hold(mutex_);
            const std::size_t index = block->state.liveIndex;
            // The last entry fills the gap: removing index 1 of 4 moves entry 3 to index 1 and
            // corrects its liveIndex. When the block is itself the last entry, both assignments
            // change nothing.
            live_[index] = live_.back();
            live_[index]->state.liveIndex = index;
            live_.pop_back();
            // The quarantine is a ring. The first 64 frees fill slots 0 to 63 while oldest_ stays
            // 0; the 65th takes the block out of slot 0, puts the new one there and moves oldest_
            // to 1.
            if (quarantined_ == kQuarantine) {
                evicted = quarantine_[oldest_];
                quarantine_[oldest_] = block;
                oldest_ = (oldest_ + 1) % kQuarantine;
            } else {
                quarantine_[(oldest_ + quarantined_) % kQuarantine] = block;
                ++quarantined_;
            }
            if (evicted != nullptr && spare_.size() < kSpare) {
                // Past the quarantine a use of it is a use after free.
                evicted->Poison();
                spare_.push_back(evicted);
                evicted = nullptr;
            }
        }
        // Null unless the spare list was full, and deleting null does nothing. The lock is already
        // dropped, so other threads do not wait for the deallocation.
        delete evicted;
    }
    std::vector<std::string> Live() EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        std::vector<std::string> out;
        for (const IrpBlock* block : live_)
            out.push_back("IRP allocated at " + PlaceOf(block->state.place));
        return out;
    }
    ~IrpRegistry() {
        sys::CheckedLock hold(mutex_);
        for (std::size_t i = 0; i < quarantined_; ++i) delete quarantine_[i];
        for (IrpBlock* block : spare_) {
            // Destruction touches the IRP and its stack locations, so the poison has to be lifted
            // first.
            block->Unpoison();
            delete block;
        }
    }

private:
    sys::CheckedMutex mutex_;
    std::vector<IrpBlock*> live_ GUARDED_BY(mutex_);
    std::array<IrpBlock*, kQuarantine> quarantine_ GUARDED_BY(mutex_){};
    std::size_t oldest_ GUARDED_BY(mutex_) = 0;
    std::size_t quarantined_ GUARDED_BY(mutex_) = 0;
    std::vector<IrpBlock*> spare_ GUARDED_BY(mutex_);
};

IrpRegistry& Irps() {
    // Built on first use, which C++ makes thread-safe, so there is no dependence on static
    // initialisation order.
    static IrpRegistry registry;
    return registry;
}

PIRP NewIrp(CCHAR stackSize, const Where& where) {
    PIRP irp = Irps().Add(stackSize, where);
    irp->StackCount = stackSize;
    // One above the top location means not sent yet: with stackSize 2 this starts at 3, and the
    // first IoCallDriver makes it 2. It has to move together with CurrentStackLocation, since one
    // indexes the marks and the other points into the stack.
    irp->CurrentLocation = static_cast<CCHAR>(stackSize + 1);
    irp->Tail.Overlay.CurrentStackLocation = irp->state_->stack.data() + stackSize + 1;
    irp->Size = static_cast<USHORT>(sizeof(IRP) + stackSize * sizeof(IO_STACK_LOCATION));
    return irp;
}

// Checks one location once both its dispatch returned STATUS_PENDING and
// the completion passed it: it must have been marked pending by then.
void CheckPendingMark(IrpState& s, int location) REQUIRES(s.mutex) {
    const auto l = static_cast<std::size_t>(location);
    if (l >= s.locations.size()) return;
    IrpState::LocationMarks& m = s.locations[l];
    // The dispatch return and the completion may come in either order, on different threads. Each
    // sets its own flag and checks under the same mutex, so whichever comes second sees both
    // flags.
    if (m.returnedPending && m.walkedPast && !m.marked) {
        m.returnedPending = 0;  // reported once
        Bugcheck(Check::PendingWithoutMark,
                 "STATUS_PENDING returned without IoMarkIrpPending (location " +
                     std::to_string(location) + ")",
                 s.pendingPlaces.empty() ? std::string("?") : PlaceOf(s.pendingPlaces.back()));
    }
}

void MarkPending(IrpState& s, PIRP irp) REQUIRES(s.mutex) {
    // The Control bit is what the walk turns into PendingReturned, and it is cleared with the
    // location. The separate mark below survives that, so CheckPendingMark can still read it
    // later.
    IoGetCurrentIrpStackLocation(irp)->Control |= SL_PENDING_RETURNED;
    const auto l = static_cast<std::size_t>(irp->CurrentLocation);
    if (l < s.locations.size()) s.locations[l].marked = 1;
}

void MarkWalkedPast(IrpState& s, int location) REQUIRES(s.mutex) {
    if (static_cast<std::size_t>(location) < s.locations.size()) {
        s.locations[static_cast<std::size_t>(location)].walkedPast = 1;
    }
    CheckPendingMark(s, location);
}

// Ends a completion's walk: the IRP is completed, and each driver a power
// request reached must have started the next power request.
void EndWalk(IrpState& s, const Where& where) REQUIRES(s.mutex) {
    s.phase = IrpPhase::Completed;
    // IoCallDriver enters a driver with 0 when it hands it an IRP_MJ_POWER request, so for other
    // requests there is nothing to check.
    for (auto& [driver, starts] : s.powerStarts) {
        if (starts == 0) {
            starts = -1;  // reported once
            Bugcheck(
                Check::PowerIrpNotStarted,
                "power IRP finished without PoStartNextPowerIrp of driver " + DriverNameOf(driver),
                where);
        }
    }
}

// The I/O manager's end of a built request: status block, buffered output,
// event, then the IRP is freed.
void FinishBuiltRequest(PIRP irp) {
    IrpState& s = *irp->state_;
    // Has to come before the system buffer is freed. Without a success status the caller's output
    // buffer stays untouched.
    if (s.builtCopyBack && s.builtOutput != nullptr && irp->AssociatedIrp.SystemBuffer != nullptr &&
        NT_SUCCESS(irp->IoStatus.Status)) {
        // Bounds the copy by the caller's buffer, whatever the driver reported: Information 64
        // with an output length of 16 copies 16 bytes.
        const ULONG n =
            static_cast<ULONG>(std::min<ULONG_PTR>(irp->IoStatus.Information, s.builtOutputLength));
        std::memcpy(s.builtOutput, irp->AssociatedIrp.SystemBuffer, n);
    }
    if (irp->AssociatedIrp.SystemBuffer != nullptr) {
        ExFreePoolWithTag(irp->AssociatedIrp.SystemBuffer, kBufferTag);
        irp->AssociatedIrp.SystemBuffer = nullptr;
    }
    if (irp->MdlAddress != nullptr) {
        IoFreeMdl(irp->MdlAddress);
        irp->MdlAddress = nullptr;
    }
    if (irp->UserIosb != nullptr) *irp->UserIosb = irp->IoStatus;
    // Comes last, because a waiter may read the status block and give up its memory as soon as it
    // wakes. IoCompleteRequest frees the IRP after this returns.
    if (irp->UserEvent != nullptr) KeSetEvent(irp->UserEvent, 0, FALSE);
}

}  // namespace

std::vector<std::string> LiveIrps() { return Irps().Live(); }

void IrpState::Prepare(int stackSize) {
    // Two entries more than real locations: stackSize + 1 is the position before the first send,
    // and 0 lets a driver at location 1 prepare a next location in bounds before IoCallDriver
    // refuses the send. A stackSize of 2 gives entries 0 to 3.
    const auto count = static_cast<std::size_t>(stackSize) + 2;
    if (count <= kInlineLocations) {
        stack = std::span(inlineStack_.data(), count);
        locations = std::span(inlineMarks_.data(), count);
    } else {
        deepStack_.resize(count);
        deepMarks_.resize(count);
        stack = deepStack_;
        locations = deepMarks_;
    }
    // Needed on reuse, since both the inline arrays and the vectors keep their former contents.
    std::fill(stack.begin(), stack.end(), IO_STACK_LOCATION{});
    std::fill(locations.begin(), locations.end(), LocationMarks{});
    // The owner's hold, which IoFreeIrp drops.
    holds.store(1);
    ioManager = false;
    place = Where{};
    finish = nullptr;
    builtOutput = nullptr;
    builtOutputLength = 0;
    builtCopyBack = false;
    phase = IrpPhase::Idle;
    walk = 0;
    freeRequested = false;
    powerStarts.clear();
    pendingPlaces.clear();
}

void ReleaseIrpHold(PIRP irp) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last hold. A
    // caller must not touch the IRP after giving up its hold.
    if (irp->state_->holds.fetch_sub(1) == 1) Irps().Retire(irp);
}

// finish runs on the completing thread at the end of the walk, and the IRP is freed right after
// it. Callers must therefore neither free the IRP nor use it once it may have completed.
PIRP AllocateIoManagerIrp(CCHAR stackSize, std::function<void(PIRP)> finish) {
    PIRP irp = NewIrp(stackSize, Where::Here());
    irp->state_->ioManager = true;
    irp->state_->finish = std::move(finish);
    return irp;
}

NTSTATUS SendSystemIrpAndWait(PDEVICE_OBJECT device,
                              const std::function<void(PIO_STACK_LOCATION)>& fill) {
    // The request enters at the top of the device stack. The reference keeps that device until the
    // wait is over and is dropped below.
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(device);
    struct Result {
        KEVENT done;
        NTSTATUS status = STATUS_SUCCESS;
    };
    // Shared with the finish callback, so the event outlives a KeSetEvent still running on the
    // completing thread when the waiter has already returned.
    auto result = std::make_shared<Result>();
    KeInitializeEvent(&result->done, NotificationEvent, FALSE);
    PIRP irp = AllocateIoManagerIrp(top->StackSize, [result](PIRP done) {
        result->status = done->IoStatus.Status;
        KeSetEvent(&result->done, 0, FALSE);
    });
    // Stays the result when the drivers pass the request along without setting a status.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    fill(IoGetNextIrpStackLocation(irp));
    {
        ScopedDriver none(nullptr);
        IoCallDriver(top, irp);
    }
    // The return value of IoCallDriver is not needed: finish sets the event whether the request
    // completes inside the call or later, and a notification event stays signalled if it was set
    // before this wait.
    KeWaitForSingleObject(&result->done, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(top);
    return result->status;
}

void IoCopyCurrentIrpStackLocationToNext(PIRP irp) {
    PIO_STACK_LOCATION current = IoGetCurrentIrpStackLocation(irp);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    *next = *current;
    // The copied routine belongs to the driver above and would otherwise run twice, once for the
    // next location and once for the current one. Control is cleared so that its invoke and
    // pending bits do not carry over.
    next->CompletionRoutine = nullptr;
    next->Context = nullptr;
    next->Control = 0;
}

void IoSetCompletionRoutine(PIRP irp, PIO_COMPLETION_ROUTINE routine, PVOID context,
                            BOOLEAN invokeOnSuccess, BOOLEAN invokeOnError,
                            BOOLEAN invokeOnCancel) {
    // The routine is stored in the lower driver's location and runs when the walk leaves it. Call
    // this after IoCopyCurrentIrpStackLocationToNext, which would erase it.
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->CompletionRoutine = routine;
    next->Context = context;
    next->Control = 0;
    if (invokeOnSuccess) next->Control |= SL_INVOKE_ON_SUCCESS;
    if (invokeOnError) next->Control |= SL_INVOKE_ON_ERROR;
    if (invokeOnCancel) next->Control |= SL_INVOKE_ON_CANCEL;
}

// Call it before another thread can complete the IRP; once the walk has moved CurrentLocation, the
// mark would land on a different location.
void IoMarkIrpPending(PIRP irp) {
    IrpState& s = *irp->state_;
    sys::CheckedLock hold(s.mutex);
    MarkPending(s, irp);
}

NTSTATUS IoCallDriver(PDEVICE_OBJECT device, PIRP irp, Where where) {
    IrpState& s = *irp->state_;
    // With StackCount 1 the first send goes from 2 to 1 and a second one is refused here. The
    // refused IRP is neither moved nor completed, so it remains the caller's.
    if (irp->CurrentLocation <= 1) {
        Bugcheck(Check::IrpStackOverflow,
                 "IRP of " + std::to_string(irp->StackCount) +
                     " stack location(s) sent past its last one",
                 where);
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    // The dispatch routine may complete and free the IRP before it returns; this hold keeps the
    // record readable for the pending check afterwards.
    s.holds.fetch_add(1);
    irp->CurrentLocation--;
    irp->Tail.Overlay.CurrentStackLocation--;
    // Kept in a local because a completion moves CurrentLocation while dispatch runs.
    const int location = irp->CurrentLocation;
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    stack->DeviceObject = device;
    {
        sys::CheckedLock hold(s.mutex);
        const auto l = static_cast<std::size_t>(location);
        // A location can be used again when a completion routine keeps the IRP and resends it, so
        // marks of the earlier pass must go.
        s.locations[l] = IrpState::LocationMarks{};
        if (stack->MajorFunction == IRP_MJ_POWER)
            s.powerStarts.try_emplace(device->DriverObject, 0);
        // Completing becomes Sent when a routine resends the IRP from inside the walk. Completed
        // and Freed stay, so a later completion is still reported.
        if (s.phase == IrpPhase::Idle || s.phase == IrpPhase::Completing) s.phase = IrpPhase::Sent;
    }
    PDRIVER_DISPATCH dispatch = device->DriverObject->MajorFunction[stack->MajorFunction];
    NTSTATUS status;
    {
        ScopedDriver driver(device->DriverObject);
        status = dispatch(device, irp);
    }
    if (status == STATUS_PENDING) {
        sys::CheckedLock hold(s.mutex);
        const auto l = static_cast<std::size_t>(location);
        s.locations[l].returnedPending = 1;
        s.pendingPlaces.push_back(where);
        CheckPendingMark(s, location);
    }
    ReleaseIrpHold(irp);
    return status;
}

void IoCompleteRequest(PIRP irp, CCHAR /*priorityBoost*/, Where where) {
    IrpState& s = *irp->state_;
    std::uint64_t walk = 0;
    {
        // A completion while another walk runs is the owner of a routine
        // that is about to return STATUS_MORE_PROCESSING_REQUIRED completing
        // again from another thread; only a finished IRP is completed twice.
        // The completing location is passed in the same hold.
        sys::CheckedLock hold(s.mutex);
        if (s.phase == IrpPhase::Completed || s.phase == IrpPhase::Freed) {
            Bugcheck(Check::IrpCompletedTwice, "IRP completed again", where);
            return;
        }
        s.phase = IrpPhase::Completing;
        // Numbers this walk, so that it can tell later whether another completion has begun since.
        walk = ++s.walk;
        s.holds.fetch_add(1);  // the IRP stays readable while its routines run
        MarkWalkedPast(s, irp->CurrentLocation);
    }
    if (irp->CancelRoutine.load() != nullptr) {
        Bugcheck(Check::IrpCompletedWithCancelRoutine, "IRP completed with its cancel routine set",
                 where);
        irp->CancelRoutine.store(nullptr);
    }
    if (irp->IoStatus.Status == STATUS_PENDING) {
        Bugcheck(Check::IrpCompletedPending, "IRP completed with STATUS_PENDING", where);
    }
    bool ended = false;
    // With StackCount 2 and a completion at location 1, the routine stored there runs with
    // CurrentLocation 2 and that location's device. The routine stored in location 2 then runs
    // with CurrentLocation 3 and a null device, since the sender has no location.
    while (irp->CurrentLocation <= irp->StackCount) {
        PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
        // Taken before the location is cleared; the routine reads it to decide whether to mark its
        // own location pending.
        irp->PendingReturned = (stack->Control & SL_PENDING_RETURNED) != 0 ? TRUE : FALSE;
        const PIO_COMPLETION_ROUTINE routine = stack->CompletionRoutine;
        PVOID context = stack->Context;
        const UCHAR control = stack->Control;
        {
            // The location is spent: clear it as the real system does.
            const UCHAR major = stack->MajorFunction;
            *stack = IO_STACK_LOCATION{};
            stack->MajorFunction = major;
        }
        irp->CurrentLocation++;
        irp->Tail.Overlay.CurrentStackLocation++;
        const bool success = NT_SUCCESS(irp->IoStatus.Status);
        // The cancel flag counts regardless of status: a cancelled IRP that still succeeds runs a
        // routine registered for cancel alone.
        const bool invoke =
            routine != nullptr && ((success && (control & SL_INVOKE_ON_SUCCESS)) ||
                                   (!success && (control & SL_INVOKE_ON_ERROR)) ||
                                   (irp->Cancel && (control & SL_INVOKE_ON_CANCEL)));
        const bool top = irp->CurrentLocation > irp->StackCount;
        if (invoke) {
            PDEVICE_OBJECT device = top ? nullptr : IoGetCurrentIrpStackLocation(irp)->DeviceObject;
            // Once a routine returned STATUS_MORE_PROCESSING_REQUIRED the IRP is
            // its owner's again, who may already complete it on another
            // thread: past the call only the location taken here is used.
            const int location = irp->CurrentLocation;
            NTSTATUS result;
            {
                ScopedDriver driver(device != nullptr ? device->DriverObject : nullptr);
                result = routine(device, irp, context);
            }
            const bool kept = result == STATUS_MORE_PROCESSING_REQUIRED;
            {
                sys::CheckedLock hold(s.mutex);
                MarkWalkedPast(s, location);
                // Back with the routine's owner, unless it sent it again.
                if (kept && s.phase == IrpPhase::Completing && s.walk == walk)
                    s.phase = IrpPhase::Idle;
            }
            // The walk stops without finish or free. Only its own hold is dropped; the owner's
            // hold remains unless the routine freed the IRP.
            if (kept) {
                ReleaseIrpHold(irp);
                return;
            }
        } else {
            sys::CheckedLock hold(s.mutex);
            // With no routine to pass the pending state up, the walk does it. A routine that does
            // run must call IoMarkIrpPending itself when PendingReturned is set, or the check
            // reports a dispatch that returned STATUS_PENDING.
            if (irp->PendingReturned && !top) MarkPending(s, irp);
            MarkWalkedPast(s, irp->CurrentLocation);
            // Past the last location the walk ends in the same hold.
            if (top) {
                EndWalk(s, where);
                ended = true;
            }
        }
    }
    // Reached when the topmost location had a routine that let the walk go on, or when the IRP was
    // completed without ever being sent and the loop did not run.
    if (!ended) {
        sys::CheckedLock hold(s.mutex);
        EndWalk(s, where);
    }
    if (s.ioManager) {
        // finish still reads the IRP, so it precedes the free. The walk's hold keeps the IRP
        // readable until the release at the end.
        if (s.finish) s.finish(irp);
        IoFreeIrp(irp, where);
    } else {
        // A driver's own IRP that no routine kept: its status block and
        // event are set; its owner frees it.
        if (irp->UserIosb != nullptr) *irp->UserIosb = irp->IoStatus;
        if (irp->UserEvent != nullptr) KeSetEvent(irp->UserEvent, 0, FALSE);
    }
    ReleaseIrpHold(irp);
}

PIRP IoAllocateIrp(CCHAR stackSize, BOOLEAN /*chargeQuota*/, Where where) {
    // Zero and negative sizes become 1, which leaves room for at least one send.
    if (stackSize < 1) stackSize = 1;
    return NewIrp(stackSize, where);
}

void IoFreeIrp(PIRP irp, Where where) {
    IrpState& s = *irp->state_;
    {
        sys::CheckedLock hold(s.mutex);
        // freeRequested catches a second free even after IoReuseIrp, which resets the phase but
        // not this flag.
        if (s.phase == IrpPhase::Freed || s.freeRequested) {
            Bugcheck(Check::IrpFreedWhileHeld, "IRP freed twice", where);
            return;
        }
        if (s.phase == IrpPhase::Sent) {
            Bugcheck(Check::IrpFreedWhileHeld, "IRP freed while a lower driver holds it", where);
            return;
        }
        s.freeRequested = true;
        s.phase = IrpPhase::Freed;
    }
    // Outside the lock, because dropping the last hold hands the block to the registry, and its
    // mutex must not be in use by then.
    ReleaseIrpHold(irp);
}

void IoReuseIrp(PIRP irp, NTSTATUS status) {
    IrpState& s = *irp->state_;
    {
        sys::CheckedLock hold(s.mutex);
        // The walk counter is left alone: an earlier walk still returning from its routine then
        // cannot mistake the next completion for its own.
        s.phase = IrpPhase::Idle;
        std::fill(s.locations.begin(), s.locations.end(), IrpState::LocationMarks{});
        s.pendingPlaces.clear();
        s.powerStarts.clear();
    }
    for (auto& location : s.stack) location = IO_STACK_LOCATION{};
    // The pointers are dropped without freeing what they name, so the owner releases an MDL or
    // system buffer beforehand.
    irp->MdlAddress = nullptr;
    irp->Flags = 0;
    irp->AssociatedIrp.SystemBuffer = nullptr;
    irp->IoStatus = IO_STATUS_BLOCK{status, 0};
    irp->PendingReturned = FALSE;
    irp->Cancel = FALSE;
    // Its owner reuses an IRP nobody else holds: no fence needed here.
    irp->CancelRoutine.store(nullptr, std::memory_order_release);
    irp->UserIosb = nullptr;
    irp->UserEvent = nullptr;
    irp->UserBuffer = UserAddress{};
    irp->CurrentLocation = static_cast<CCHAR>(irp->StackCount + 1);
    irp->Tail.Overlay.CurrentStackLocation = s.stack.data() + irp->StackCount + 1;
}

PIRP IoBuildDeviceIoControlRequest(ULONG ioControlCode, PDEVICE_OBJECT device, PVOID inputBuffer,
                                   ULONG inputLength, PVOID outputBuffer, ULONG outputLength,
                                   BOOLEAN internal, PKEVENT event, PIO_STATUS_BLOCK ioStatus,
                                   Where where) {
    RequirePassive(PassiveCall::SynchronousRequest, where);
    PIRP irp = NewIrp(device->StackSize, where);
    IrpState& s = *irp->state_;
    // Completion frees this IRP, so the caller must not. Its output buffer, event and status block
    // have to stay valid until then.
    s.ioManager = true;
    s.finish = FinishBuiltRequest;
    irp->UserIosb = ioStatus;
    irp->UserEvent = event;
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = internal ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = ioControlCode;
    next->Parameters.DeviceIoControl.InputBufferLength = inputLength;
    next->Parameters.DeviceIoControl.OutputBufferLength = outputLength;
    const ULONG method = MethodOf(ioControlCode);
    // Kernel callers have no user addresses: a neither request travels as a
    // buffered one.
    const bool buffered = method == METHOD_BUFFERED || method == METHOD_NEITHER;
    // A buffered request shares one buffer for both directions: input 8 and output 32 allocate 32
    // bytes, of which the input fills the first 8. Direct methods use it for input alone.
    const ULONG systemLength = buffered ? std::max(inputLength, outputLength) : inputLength;
    if (systemLength > 0) {
        irp->AssociatedIrp.SystemBuffer =
            ExAllocatePoolWithTag(NonPagedPool, systemLength, kBufferTag);
        if (irp->AssociatedIrp.SystemBuffer == nullptr) {
            // Freeing does not run finish, so on failure the event is not set and the status block
            // is not written; the null return is the sole sign.
            IoFreeIrp(irp);
            return nullptr;
        }
        if (inputBuffer != nullptr && inputLength > 0) {
            std::memcpy(irp->AssociatedIrp.SystemBuffer, inputBuffer, inputLength);
        }
    }
    if (buffered) {
        s.builtOutput = outputBuffer;
        s.builtOutputLength = outputLength;
        s.builtCopyBack = outputLength > 0;
    } else if (outputBuffer != nullptr && outputLength > 0) {
        irp->MdlAddress = IoAllocateMdl(outputBuffer, outputLength, FALSE, FALSE, nullptr);
        if (irp->MdlAddress == nullptr) {
            // FinishBuiltRequest will not run for an IRP that was never completed, so the system
            // buffer is released by hand.
            if (irp->AssociatedIrp.SystemBuffer) {
                ExFreePoolWithTag(irp->AssociatedIrp.SystemBuffer, kBufferTag);
            }
            IoFreeIrp(irp);
            return nullptr;
        }
        // Describes the pages without locking them, so the output buffer must be nonpaged memory.
        MmBuildMdlForNonPagedPool(irp->MdlAddress);
    }
    return irp;
}

PDRIVER_CANCEL IoSetCancelRoutine(PIRP irp, PDRIVER_CANCEL routine) {
    // The exchange is atomic, so a routine goes either to its driver or to IoCancelIrp. A driver
    // that clears its routine and gets null back must leave completion to the cancel routine.
    return irp->CancelRoutine.exchange(routine);
}

// The cancel routine releases the cancel spin lock taken here.
BOOLEAN IoCancelIrp(PIRP irp, Where where) NO_THREAD_SAFETY_ANALYSIS {
    KIRQL old = PASSIVE_LEVEL;
    IoAcquireCancelSpinLock(&old, where);
    // Set before the routine is taken, so that a driver which installs its routine and then tests
    // Cancel does not miss the request.
    irp->Cancel = TRUE;
    PDRIVER_CANCEL routine = irp->CancelRoutine.exchange(nullptr);
    if (routine == nullptr) {
        IoReleaseCancelSpinLock(old, where);
        return FALSE;
    }
    // The cancel routine needs this level to release the spin lock, so it is stored before the
    // call.
    irp->CancelIrql = old;
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    PDEVICE_OBJECT device = stack->DeviceObject;
    ScopedDriver driver(device != nullptr ? device->DriverObject : nullptr);
    // The routine may complete and free the IRP, so nothing reads it afterwards. TRUE means that a
    // cancel routine was called, not that the request has finished.
    routine(device, irp);  // releases the cancel spin lock
    return TRUE;
}

}  // namespace orva::wdm
