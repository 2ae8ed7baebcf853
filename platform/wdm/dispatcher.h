// Dispatcher objects (events, timers, threads) and the waits on them, on the
// suite clock: under a VirtualClock every kernel time-out elapses only when
// the test advances the clock. Time-outs are in 100-ns units: negative
// relative, positive absolute system time, zero a poll.
#pragma once

#include <cstdint>
#include "platform/wdm/where.h"

#include "platform/wdm/irql.h"
#include "platform/wdm/ntstatus.h"
#include "platform/wdm/types.h"

namespace orva::wdm {

enum class DispatcherType : UCHAR {
    NotificationEvent,
    SynchronizationEvent,
    NotificationTimer,
    SynchronizationTimer,
    Thread,
};

// Every waitable object starts with this header.
struct DISPATCHER_HEADER {
    DispatcherType Type = DispatcherType::NotificationEvent;
    LONG SignalState = 0;
    LONG Waiters = 0;  // threads blocked on the object (under the dispatcher lock)
};

enum EVENT_TYPE { NotificationEvent, SynchronizationEvent };

struct KEVENT {
    DISPATCHER_HEADER Header;
};
using PKEVENT = KEVENT*;

enum KWAIT_REASON { Executive = 0, UserRequest = 13, Suspended = 5 };

void KeInitializeEvent(PKEVENT event, EVENT_TYPE type, BOOLEAN state);
// Signals the event; returns the previous state.
LONG KeSetEvent(PKEVENT event, KPRIORITY increment, BOOLEAN wait);
void KeClearEvent(PKEVENT event);
LONG KeResetEvent(PKEVENT event);
LONG KeReadStateEvent(PKEVENT event);

// Waits for an event, timer or thread object: STATUS_SUCCESS when it is
// signalled (a synchronization object is reset by the wait), STATUS_TIMEOUT
// when the time-out passed first. A wait that may block is allowed only at
// PASSIVE_LEVEL (APC_LEVEL too); above, it is reported.
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode,
                               BOOLEAN alertable, PLARGE_INTEGER timeout,
                               Where where = Where::Here());
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE mode, BOOLEAN alertable, PLARGE_INTEGER interval,
                                Where where = Where::Here());

// 100-ns units since an arbitrary origin, on the suite clock.
ULONGLONG KeQueryInterruptTime();
// 100-ns units since 1601-01-01 UTC, on the suite clock.
void KeQuerySystemTime(PLARGE_INTEGER time);

// --- inside the stand-in -----------------------------------------------------

// Signals a dispatcher object under the dispatcher lock and wakes its waiters.
void SignalObject(DISPATCHER_HEADER* header, LONG state);
// While one lives on a thread, the wake-ups of the objects the thread
// signals wait until the last one ends (the states change at once), as a
// kernel runs a thread readied from a DPC only once the processor leaves
// DISPATCH_LEVEL. A bus driver that runs callbacks as DPCs holds one over
// the callback and its own bookkeeping after it, so the woken thread does
// not find the callback still running.
class DeferredWakes {
public:
    DeferredWakes();
    ~DeferredWakes();
    DeferredWakes(const DeferredWakes&) = delete;
    DeferredWakes& operator=(const DeferredWakes&) = delete;
};
// Waits on header for timeoutMillis (sys::kInfinite: no limit) without the
// IRQL check; true when signalled (user-mode waits of platform/devio).
bool WaitObject(DISPATCHER_HEADER* header, std::uint64_t timeoutMillis);
// The milliseconds until a kernel due time (negative relative, positive
// absolute), rounded up; 0 for a due time already passed.
std::uint64_t MillisUntil(LONGLONG dueTime);

}  // namespace orva::wdm
