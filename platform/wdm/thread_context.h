// What the stand-in knows about the calling thread: its IRQL, the driver
// whose code it runs (pool accounting) and the spin locks it holds (lock
// order checks). Internal to platform/wdm.
#pragma once

#include <vector>
#include "platform/wdm/where.h"

#include "platform/wdm/irql.h"

namespace orva::wdm {

struct DRIVER_OBJECT;
struct KSPIN_LOCK;

struct HeldSpinLock {
    KSPIN_LOCK* lock;
    Where where;
};

struct ThreadContext {
    KIRQL irql = PASSIVE_LEVEL;
    DRIVER_OBJECT* driver = nullptr;
    std::vector<HeldSpinLock> held;
};

ThreadContext& CurrentThread();

// Whether polling for another thread's signal can succeed: false when the
// process may run on one processor only, where the other thread cannot run
// while this one polls (then a poll only delays the sleep it ends in).
bool SpinningCanHelp();

// Runs driver code of driver for one scope (dispatch, completion routines,
// callbacks), so its pool allocations are charged to it.
class ScopedDriver {
public:
    explicit ScopedDriver(DRIVER_OBJECT* driver) : previous_(CurrentThread().driver) {
        if (driver != nullptr) CurrentThread().driver = driver;
    }
    ~ScopedDriver() { CurrentThread().driver = previous_; }
    ScopedDriver(const ScopedDriver&) = delete;
    ScopedDriver& operator=(const ScopedDriver&) = delete;

private:
    DRIVER_OBJECT* previous_;
};

}  // namespace orva::wdm
