// Deferred work: DPCs run in order on one DISPATCH_LEVEL thread; work items
// run at PASSIVE_LEVEL on worker threads and keep their device referenced
// while queued. Bus stand-ins complete requests and call driver callbacks
// from the DPC thread (QueueDispatchLevelCall).
#pragma once

#include <functional>
#include "platform/wdm/where.h"

#include "platform/wdm/device.h"
#include "platform/wdm/types.h"

namespace orva::wdm {

struct KDPC;
using PKDPC = KDPC*;
using PKDEFERRED_ROUTINE = void (*)(PKDPC dpc, PVOID context, PVOID argument1, PVOID argument2);

struct KDPC {
    PKDEFERRED_ROUTINE DeferredRoutine = nullptr;
    PVOID DeferredContext = nullptr;
    PVOID SystemArgument1 = nullptr;
    PVOID SystemArgument2 = nullptr;
    bool queued_ = false;  // guarded by the DPC queue's lock
    DRIVER_OBJECT* driver_ = nullptr;
};

void KeInitializeDpc(PKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID context);
// Queues dpc; FALSE when it is queued already.
BOOLEAN KeInsertQueueDpc(PKDPC dpc, PVOID argument1, PVOID argument2);
// Takes dpc out of the queue; FALSE when it was not queued.
BOOLEAN KeRemoveQueueDpc(PKDPC dpc);

// Runs call on the DPC thread at DISPATCH_LEVEL, in order with the DPCs.
void QueueDispatchLevelCall(std::function<void()> call);
// Waits until the DPC queue and the work queue are empty and idle (tests).
void FlushDeferredWork();

struct IO_WORKITEM;
using PIO_WORKITEM = IO_WORKITEM*;
using PIO_WORKITEM_ROUTINE = void (*)(PDEVICE_OBJECT device, PVOID context);
enum WORK_QUEUE_TYPE { CriticalWorkQueue = 0, DelayedWorkQueue = 1 };

PIO_WORKITEM IoAllocateWorkItem(PDEVICE_OBJECT device, Where where = Where::Here());
void IoFreeWorkItem(PIO_WORKITEM item);
void IoQueueWorkItem(PIO_WORKITEM item, PIO_WORKITEM_ROUTINE routine, WORK_QUEUE_TYPE type,
                     PVOID context);

}  // namespace orva::wdm
