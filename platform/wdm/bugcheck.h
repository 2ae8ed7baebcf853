// Where the stand-in reports a broken rule of the driver model (the checks a
// real system would stop the machine for): a bugcheck handler that aborts
// with the message by default, and a recorder for the checker's own tests.
//
// Every report names its check, says what happened and where (file:line of
// the driver's call), and for an ordering fault also the earlier place.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include "platform/wdm/where.h"

#include "platform/sys/checked_mutex.h"

namespace orva::wdm {

// The checks, one per rule. Names are stable: tests and reports use them.
enum class Check {
    PassiveOnlyCall,        // a call allowed only at PASSIVE_LEVEL made above it
    WaitAtRaisedIrql,       // a wait with a non-zero time-out above APC_LEVEL
    IrqlMisuse,             // raise to a lower or lower to a higher IRQL
    SpinLockTakenTwice,     // a spin lock taken again by the thread holding it
    SpinLockReleaseMisuse,  // released at the wrong IRQL or by a thread not holding it
    LockOrderInversion,     // two lock classes taken in both orders
    PoolBadFree,            // a free of an unknown block or with the wrong tag
    PoolLeak,               // pool still allocated at teardown
    IrpCompletedTwice,      // IoCompleteRequest on a request already completed
    IrpCompletedWithCancelRoutine,
    IrpCompletedPending,  // completed with STATUS_PENDING
    PendingWithoutMark,   // STATUS_PENDING returned without IoMarkIrpPending
    IrpStackOverflow,     // sent past the last stack location
    IrpFreedWhileHeld,    // freed while a lower driver still holds it
    IrpLeak,
    MdlFreedWhileLocked,  // IoFreeMdl of a locked or mapped MDL
    MdlMisuse,            // unlock of an unlocked MDL, unmap of an unmapped one
    MdlLeak,
    ObjectReferenceMisuse,    // a reference of something that is no object, or below zero
    ObjectLeak,               // object references left at teardown
    PowerIrpNotStarted,       // a power request finished without PoStartNextPowerIrp
    PowerIrpStartedTwice,     // a second PoStartNextPowerIrp for one request
    LockedPagesAtProcessEnd,  // a process ended while a driver held its pages locked
    DeviceLeak,               // device objects, interfaces or work items left at teardown
    ThreadLeak,               // system threads, timers or DPCs left at teardown
};

// The stable name of a check.
std::string_view CheckName(Check check);

struct BugcheckReport {
    Check check;
    std::string message;
    std::string place;       // file:line of the call that broke the rule
    std::string otherPlace;  // the earlier place, for ordering faults
};

// "file:line" of a call site, with the file name only.
std::string PlaceOf(const Where& where);

// Sends one report to the handler in force (abort with the message by default).
void Bugcheck(Check check, std::string message, const Where& where, std::string otherPlace = {});
void Bugcheck(Check check, std::string message, std::string place, std::string otherPlace = {});

// Records every report while it exists instead of aborting (the checker's own
// tests). Recorders nest; the newest one receives the reports.
class ScopedBugcheckRecorder {
public:
    ScopedBugcheckRecorder();
    ~ScopedBugcheckRecorder();
    ScopedBugcheckRecorder(const ScopedBugcheckRecorder&) = delete;
    ScopedBugcheckRecorder& operator=(const ScopedBugcheckRecorder&) = delete;

    std::vector<BugcheckReport> Reports() const EXCLUDES(mutex_);
    std::size_t Count(Check check) const EXCLUDES(mutex_);
    void Clear() EXCLUDES(mutex_);

private:
    friend void Deliver(const BugcheckReport& report);
    void Add(const BugcheckReport& report) EXCLUDES(mutex_);

    mutable sys::CheckedMutex mutex_;
    std::vector<BugcheckReport> reports_ GUARDED_BY(mutex_);
    ScopedBugcheckRecorder* previous_;
};

}  // namespace orva::wdm
