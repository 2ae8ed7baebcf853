// Spin locks: taking one raises the thread to DISPATCH_LEVEL. Checked:
// a lock taken again by its holder, a release at the wrong IRQL or by another
// thread, and two lock classes taken in both orders (each nesting is recorded
// with its place; a lock may carry a class name, else its address is its
// class). The system's cancel spin lock is one of them.
#pragma once

#include <atomic>
#include <thread>
#include "platform/wdm/where.h"

#include "platform/sys/checked_mutex.h"
#include "platform/wdm/irql.h"

namespace orva::wdm {

struct CAPABILITY("spin lock") KSPIN_LOCK {
    sys::CheckedMutex mutex;
    std::atomic<std::thread::id> owner{};
    const char* className = nullptr;
};
using PKSPIN_LOCK = KSPIN_LOCK*;

// Makes *lock a fresh unowned lock (over zeroed or raw memory too).
void KeInitializeSpinLock(PKSPIN_LOCK lock);
// Names the lock's class for the order checks (a static text); locks of one
// class share their recorded order.
void SetSpinLockClass(PKSPIN_LOCK lock, const char* className);

void KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql, Where where = Where::Here())
    ACQUIRE(*lock);
void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL oldIrql, Where where = Where::Here()) RELEASE(*lock);
// The forms for callers already at DISPATCH_LEVEL.
void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock, Where where = Where::Here()) ACQUIRE(*lock);
void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock, Where where = Where::Here()) RELEASE(*lock);

// The system-wide cancel spin lock.
extern KSPIN_LOCK IoCancelSpinLock;
void IoAcquireCancelSpinLock(PKIRQL oldIrql, Where where = Where::Here()) ACQUIRE(IoCancelSpinLock);
void IoReleaseCancelSpinLock(KIRQL oldIrql, Where where = Where::Here()) RELEASE(IoCancelSpinLock);

// Holds a spin lock for one scope.
class SCOPED_CAPABILITY SpinLockHold {
public:
    explicit SpinLockHold(KSPIN_LOCK& lock, Where where = Where::Here()) ACQUIRE(lock)
        : lock_(lock) {
        KeAcquireSpinLock(&lock_, &old_, where);
    }
    ~SpinLockHold() RELEASE() { KeReleaseSpinLock(&lock_, old_); }
    SpinLockHold(const SpinLockHold&) = delete;
    SpinLockHold& operator=(const SpinLockHold&) = delete;

private:
    KSPIN_LOCK& lock_;
    KIRQL old_ = PASSIVE_LEVEL;
};

// Forgets every recorded lock nesting (a fresh system).
void ResetLockOrder();

}  // namespace orva::wdm
