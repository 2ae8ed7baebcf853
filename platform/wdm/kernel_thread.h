// System threads and kernel timers.
#pragma once

#include "platform/wdm/where.h"

#include "platform/wdm/deferred.h"
#include "platform/wdm/dispatcher.h"
#include "platform/wdm/ntstatus.h"
#include "platform/wdm/types.h"

namespace orva::wdm {

struct KTHREAD {
    DISPATCHER_HEADER Header;  // signalled when the thread has ended
    KPRIORITY Priority = 8;
};
using PKTHREAD = KTHREAD*;
using PETHREAD = KTHREAD*;
using PKSTART_ROUTINE = void (*)(PVOID context);

// Starts routine on a new system thread at PASSIVE_LEVEL; *handle is a kernel
// handle of the thread object, which a driver references to wait for its end.
NTSTATUS PsCreateSystemThread(PHANDLE handle, ULONG access, PVOID objectAttributes,
                              HANDLE processHandle, PVOID clientId, PKSTART_ROUTINE routine,
                              PVOID context, Where where = Where::Here());
// Ends the calling system thread (unwinds it).
[[noreturn]] NTSTATUS PsTerminateSystemThread(NTSTATUS status);
// Records the thread's priority; returns the previous one.
KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority);
PKTHREAD KeGetCurrentThread();

enum TIMER_TYPE { NotificationTimer = 0, SynchronizationTimer = 1 };

struct KTIMER {
    DISPATCHER_HEADER Header;
};
using PKTIMER = KTIMER*;

void KeInitializeTimer(PKTIMER timer);
void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type);
// Sets the timer to expire at dueTime (100-ns units: negative relative,
// positive absolute), then every period milliseconds when period > 0; dpc is
// queued at each expiry. TRUE when the timer was set already.
BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc);
BOOLEAN KeSetTimerEx(PKTIMER timer, LARGE_INTEGER dueTime, LONG period, PKDPC dpc);
// Cancels the timer; TRUE when it was set.
BOOLEAN KeCancelTimer(PKTIMER timer);
BOOLEAN KeReadStateTimer(PKTIMER timer);

}  // namespace orva::wdm
