/*
 * Queues DPCs and work items on the current System and runs them later under the driver they
 * belong to. A DPC sits in s.dpcs, and each insertion also posts one RunOneDpc call to dpcQueue,
 * which takes whatever is at the head by then. Work items go straight to workQueue as closures.
 */
#include "platform/wdm/deferred.h"

#include <algorithm>
#include <string>

#include "platform/wdm/bugcheck.h"
#include "platform/wdm/object.h"
#include "platform/wdm/system_internal.h"
#include "platform/wdm/thread_context.h"

namespace orva::wdm {

struct IO_WORKITEM {
    PDEVICE_OBJECT device;
    std::string place;
};

namespace {

// Runs the DPC at the head of the queue, if any.
void RunOneDpc(System& s) {
    PKDPC dpc = nullptr;
    PVOID a1 = nullptr;
    PVOID a2 = nullptr;
    {
        sys::CheckedLock hold(s.dpcMutex);
        if (s.dpcs.empty()) return;
        dpc = s.dpcs.front();
        s.dpcs.pop_front();
        dpc->queued_ = false;
        // Copied under the lock: with queued_ cleared, the DPC may be queued again with new
        // arguments before its routine starts, even by another thread.
        a1 = dpc->SystemArgument1;
        a2 = dpc->SystemArgument2;
    }
    ScopedDriver driver(dpc->driver_);
    dpc->DeferredRoutine(dpc, dpc->DeferredContext, a1, a2);
}

}  // namespace

void KeInitializeDpc(PKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID context) {
    *dpc = KDPC{};
    dpc->DeferredRoutine = routine;
    dpc->DeferredContext = context;
    dpc->driver_ = CurrentThread().driver;
}

BOOLEAN KeInsertQueueDpc(PKDPC dpc, PVOID argument1, PVOID argument2) {
    System& s = CurrentSystem();
    {
        sys::CheckedLock hold(s.dpcMutex);
        if (dpc->queued_) return FALSE;
        dpc->queued_ = true;
        dpc->SystemArgument1 = argument1;
        dpc->SystemArgument2 = argument2;
        s.dpcs.push_back(dpc);
    }
    s.dpcQueue.Post([&s] { RunOneDpc(s); });
    return TRUE;
}

// FALSE can also mean that the routine is running right now, since queued_ is cleared before the
// call. The posted RunOneDpc stays behind: after insert A, remove A, insert B, the first call runs
// B and the second finds the queue empty.
BOOLEAN KeRemoveQueueDpc(PKDPC dpc) {
    System& s = CurrentSystem();
    sys::CheckedLock hold(s.dpcMutex);
    if (!dpc->queued_) return FALSE;
    std::erase(s.dpcs, dpc);
    dpc->queued_ = false;
    return TRUE;
}

void QueueDispatchLevelCall(std::function<void()> call) {
    CurrentSystem().dpcQueue.Post(std::move(call));
}

void FlushDeferredWork() {
    System& s = CurrentSystem();
    // A work item may queue a DPC after the DPC queue was flushed; the next round picks it up.
    for (int i = 0; i < 3; ++i) {
        s.dpcQueue.Flush();
        s.workQueue.Flush();
    }
}

PIO_WORKITEM IoAllocateWorkItem(PDEVICE_OBJECT device, Where where) {
    auto* item = new IO_WORKITEM{device, PlaceOf(where)};
    System& s = CurrentSystem();
    sys::CheckedLock hold(s.mutex);
    s.workItems.push_back(item);
    return item;
}

void IoFreeWorkItem(PIO_WORKITEM item) {
    System& s = CurrentSystem();
    {
        sys::CheckedLock hold(s.mutex);
        std::erase(s.workItems, item);
    }
    delete item;
}

void IoQueueWorkItem(PIO_WORKITEM item, PIO_WORKITEM_ROUTINE routine, WORK_QUEUE_TYPE /*type*/,
                     PVOID context) {
    // The closure holds the device, not the item, so the routine may free its own work item.
    PDEVICE_OBJECT device = item->device;
    ObReferenceObject(device);  // the device stays while the item is queued
    CurrentSystem().workQueue.Post([device, routine, context] {
        {
            ScopedDriver driver(device->DriverObject);
            routine(device, context);
        }
        ObDereferenceObject(device);
    });
}

}  // namespace orva::wdm
