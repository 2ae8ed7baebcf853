/*
 * Keeps an interrupt request level for each thread and reports calls that break its rules. The
 * level is a field of the thread's own ThreadContext, so raising, lowering and checking it take no
 * lock and leave other threads alone. Calls that must run at PASSIVE_LEVEL go through
 * RequirePassive, which names the offender from one table.
 */
#include "platform/wdm/irql.h"

#include <sched.h>

#include <array>
#include <string>

#include "platform/wdm/bugcheck.h"
#include "platform/wdm/thread_context.h"

namespace orva::wdm {
namespace {

struct PassiveCallEntry {
    PassiveCall call;
    const char* name;
};

// One row for each PassiveCall value; a value without a row gets the generic name at the end of
// PassiveCallName.
constexpr std::array<PassiveCallEntry, 6> kPassiveCalls{{
    {PassiveCall::WaitWithTimeout, "wait with a non-zero time-out"},
    {PassiveCall::SynchronousRequest, "synchronous request send"},
    {PassiveCall::UserMemoryProbe, "user-memory probe"},
    {PassiveCall::PagedPool, "paged pool allocation"},
    {PassiveCall::ThreadCreation, "system thread creation"},
    {PassiveCall::InterfaceRegistration, "device interface registration"},
}};

}  // namespace

ThreadContext& CurrentThread() {
    thread_local ThreadContext context;
    return context;
}

bool SpinningCanHelp() {
    // The processors the process may run on, as set when it started.
    static const bool several = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        // A failed query counts as several processors; it can fail when the kernel's mask does not
        // fit in cpu_set_t.
        if (sched_getaffinity(0, sizeof set, &set) != 0) return true;
        return CPU_COUNT(&set) > 1;
    }();
    return several;
}

const char* PassiveCallName(PassiveCall call) {
    for (const auto& e : kPassiveCalls) {
        if (e.call == call) return e.name;
    }
    return "passive-only call";
}

void RequirePassive(PassiveCall call, const Where& where) {
    const KIRQL irql = CurrentThread().irql;
    if (irql == PASSIVE_LEVEL) return;
    // A timed wait has a check of its own. The text reads, for example, "paged pool allocation at
    // IRQL 2".
    Bugcheck(
        call == PassiveCall::WaitWithTimeout ? Check::WaitAtRaisedIrql : Check::PassiveOnlyCall,
        std::string(PassiveCallName(call)) + " at IRQL " + std::to_string(irql), where);
}

KIRQL KeGetCurrentIrql() { return CurrentThread().irql; }

void KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql, Where where) {
    ThreadContext& t = CurrentThread();
    if (newIrql < t.irql) {
        Bugcheck(Check::IrqlMisuse,
                 "raise from " + std::to_string(t.irql) + " to " + std::to_string(newIrql), where);
    }
    *oldIrql = t.irql;
    t.irql = newIrql;
}

KIRQL KeRaiseIrqlToDpcLevel(Where where) {
    KIRQL old = PASSIVE_LEVEL;
    KeRaiseIrql(DISPATCH_LEVEL, &old, where);
    return old;
}

void KeLowerIrql(KIRQL newIrql, Where where) {
    ThreadContext& t = CurrentThread();
    if (newIrql > t.irql) {
        Bugcheck(Check::IrqlMisuse,
                 "lower from " + std::to_string(t.irql) + " to " + std::to_string(newIrql), where);
    }
    t.irql = newIrql;
}

// Skips the order checks of KeRaiseIrql and KeLowerIrql, so a scope may go either way; it must end
// on the thread that began it.
ScopedIrql::ScopedIrql(KIRQL irql) : previous_(CurrentThread().irql) {
    CurrentThread().irql = irql;
}
ScopedIrql::~ScopedIrql() { CurrentThread().irql = previous_; }

}  // namespace orva::wdm
