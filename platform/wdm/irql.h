// Interrupt request levels: a per-thread level that spin locks raise and
// DPC threads run at, and the one table of calls allowed only at
// PASSIVE_LEVEL, asserted at each such call.
#pragma once

#include "platform/wdm/where.h"

#include "platform/wdm/types.h"

namespace orva::wdm {

using KIRQL = UCHAR;
using PKIRQL = KIRQL*;

inline constexpr KIRQL PASSIVE_LEVEL = 0;
inline constexpr KIRQL APC_LEVEL = 1;
inline constexpr KIRQL DISPATCH_LEVEL = 2;

KIRQL KeGetCurrentIrql();
// Raises to newIrql (never lower: reported) and returns the previous level.
void KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql, Where where = Where::Here());
KIRQL KeRaiseIrqlToDpcLevel(Where where = Where::Here());
// Lowers to newIrql (never higher: reported).
void KeLowerIrql(KIRQL newIrql, Where where = Where::Here());

// The calls allowed only at PASSIVE_LEVEL.
enum class PassiveCall {
    WaitWithTimeout,     // KeWaitForSingleObject with a non-zero time-out, KeDelayExecutionThread
    SynchronousRequest,  // IoBuildDeviceIoControlRequest and the waits for it
    UserMemoryProbe,     // MmProbeAndLockPages of user memory, ProbeForRead/Write, copies
    PagedPool,           // paged pool allocations
    ThreadCreation,      // PsCreateSystemThread
    InterfaceRegistration,  // IoRegisterDeviceInterface, IoSetDeviceInterfaceState
};

// Reports the call when the thread runs above PASSIVE_LEVEL.
void RequirePassive(PassiveCall call, const Where& where);
const char* PassiveCallName(PassiveCall call);

// Runs the calling thread at irql for one scope (DPC threads, bus callbacks,
// tests that play a dispatch-level caller).
class ScopedIrql {
public:
    explicit ScopedIrql(KIRQL irql);
    ~ScopedIrql();
    ScopedIrql(const ScopedIrql&) = delete;
    ScopedIrql& operator=(const ScopedIrql&) = delete;

private:
    KIRQL previous_;
};

}  // namespace orva::wdm
