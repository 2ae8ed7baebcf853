/*
 * Runs system threads on std::thread and keeps the set timers in a table of the System. A new
 * thread takes on its creator's driver, runs the routine and then signals its KTHREAD for those
 * who wait on it; PsTerminateSystemThread ends it early with an exception caught at the thread's
 * base. Setting or cancelling a timer changes the table under timerMutex, advances timerGeneration
 * and then notifies timerChanged.
 */
#include "platform/wdm/kernel_thread.h"

#include <memory>

#include "platform/wdm/bugcheck.h"
#include "platform/wdm/object.h"
#include "platform/wdm/process.h"
#include "platform/wdm/system_internal.h"
#include "platform/wdm/thread_context.h"

namespace orva::wdm {
namespace {

struct ThreadExit {
    NTSTATUS status;
};

// The KTHREAD lives inside the counted object, so a pointer to it is good only while a reference
// is held.
class ThreadObject final : public Object {
public:
    ThreadObject() : Object(*PsThreadType, &thread) { thread.Header.Type = DispatcherType::Thread; }
    KTHREAD thread;
};

thread_local KTHREAD* tCurrentThread = nullptr;

}  // namespace

NTSTATUS PsCreateSystemThread(PHANDLE handle, ULONG access, PVOID /*objectAttributes*/,
                              HANDLE /*processHandle*/, PVOID /*clientId*/, PKSTART_ROUTINE routine,
                              PVOID context, Where where) {
    RequirePassive(PassiveCall::ThreadCreation, where);
    auto* object = new ThreadObject;
    object->Reference();                                  // the running thread's own reference
    *handle = SystemProcess().AddHandle(object, access);  // the creation reference
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Read here because it belongs to the calling thread's context, which the new thread does not
    // share.
    DRIVER_OBJECT* driver = CurrentThread().driver;
    System& s = CurrentSystem();
    // Held while the thread starts, so another holder of threadMutex cannot see the list without
    // its entry.
    sys::CheckedLock hold(s.threadMutex);
    s.threads.push_back(SystemThreadEntry{std::thread([object, routine, context, driver, done] {
                                              tCurrentThread = &object->thread;
                                              {
                                                  ScopedDriver scope(driver);
                                                  try {
                                                      routine(context);
                                                  } catch (const ThreadExit&) {
                                                  }
                                              }
                                              done->store(true);
                                              // Signal before dropping the reference: the
                                              // Dereference below may destroy the object that
                                              // holds the header.
                                              SignalObject(&object->thread.Header, 1);
                                              tCurrentThread = nullptr;
                                              object->Dereference();
                                          }),
                                          done, PlaceOf(where)});
    return STATUS_SUCCESS;
}

// Call this only beneath a routine started by PsCreateSystemThread, whose handler stops the
// unwinding; destructors on the way up run.
NTSTATUS PsTerminateSystemThread(NTSTATUS status) { throw ThreadExit{status}; }

KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority) {
    const KPRIORITY previous = thread->Priority;
    thread->Priority = priority;
    return previous;
}

PKTHREAD KeGetCurrentThread() {
    // A thread not started by PsCreateSystemThread gets a KTHREAD of its own, valid until that
    // thread ends.
    thread_local KTHREAD ordinary;
    return tCurrentThread != nullptr ? tCurrentThread : &ordinary;
}

void KeInitializeTimer(PKTIMER timer) { KeInitializeTimerEx(timer, NotificationTimer); }

void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type) {
    *timer = KTIMER{};
    timer->Header.Type = type == NotificationTimer ? DispatcherType::NotificationTimer
                                                   : DispatcherType::SynchronizationTimer;
}

BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc) {
    return KeSetTimerEx(timer, dueTime, 0, dpc);
}

BOOLEAN KeSetTimerEx(PKTIMER timer, LARGE_INTEGER dueTime, LONG period, PKDPC dpc) {
    System& s = CurrentSystem();
    const std::uint64_t due =
        sys::CurrentClock().NowMicros() + MillisUntil(dueTime.QuadPart) * 1000;
    bool wasSet;
    {
        sys::CheckedLock hold(s.timerMutex);
        // Setting a timer again replaces its entry, so the earlier due time, period and dpc no
        // longer count.
        wasSet = s.timers.erase(timer) == 1;
        std::atomic_ref<LONG>(timer->Header.SignalState).store(0);
        s.timers[timer] = TimerEntry{due, period, dpc};
        ++s.timerGeneration;
    }
    s.timerChanged.NotifyAll();
    return wasSet ? TRUE : FALSE;
}

BOOLEAN KeCancelTimer(PKTIMER timer) {
    System& s = CurrentSystem();
    bool wasSet;
    {
        sys::CheckedLock hold(s.timerMutex);
        // Only the table entry goes; SignalState is left alone, so an expiry already signalled
        // stays visible to KeReadStateTimer.
        wasSet = s.timers.erase(timer) == 1;
        ++s.timerGeneration;
    }
    s.timerChanged.NotifyAll();
    return wasSet ? TRUE : FALSE;
}

BOOLEAN KeReadStateTimer(PKTIMER timer) {
    return std::atomic_ref<LONG>(timer->Header.SignalState).load() > 0 ? TRUE : FALSE;
}

}  // namespace orva::wdm
