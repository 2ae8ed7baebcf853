#include "platform/wdm/dispatcher.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/clock.h"
#include "platform/wdm/bugcheck.h"
#include "platform/wdm/thread_context.h"

namespace orva::wdm {
namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr LONGLONG kEpochDifference = 116444736000000000LL;

// One lock over every dispatcher object's state, as the real dispatcher has.
// Waiters block on the condition of their object's bucket, so a signal wakes
// only threads waiting on objects of that bucket, and only when there are any.
struct Dispatcher {
    // Many, and spread by a hash of the address: the objects of one device
    // extension lie close together, and a signal of one (a lock-like event
    // set on every request) must not wake the thread that waits on another
    // (a worker's wake-up event) for nothing.
    static constexpr std::size_t kBucketBits = 8;
    static constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;
    sys::CheckedMutex mutex;
    std::array<sys::CheckedCondition, kBuckets> changed;
    // Threads about to block or blocked on an object of each bucket. A waiter
    // counts itself before it looks at the state, a signaller looks at the
    // count after it stored the state: one of the two sees the other, so a
    // signal with no waiter in its bucket needs neither the lock nor a wake.
    std::array<std::atomic<int>, kBuckets> waiting{};

    static std::size_t BucketOf(const DISPATCHER_HEADER* header) {
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(header));
        return static_cast<std::size_t>(((bits >> 3) * 0x9E3779B97F4A7C15ull) >>
                                        (64 - kBucketBits));
    }
};

Dispatcher& TheDispatcher() {
    // Never destroyed: the process-wide system's threads may still wait on
    // it while the process exits, and destroying a condition with waiters
    // blocks the exit.
    static Dispatcher* d = new Dispatcher;
    return *d;
}

// The wake-ups this thread defers (DeferredWakes): the nesting depth and the
// buckets to wake.
struct Deferred {
    int depth = 0;
    std::bitset<Dispatcher::kBuckets> buckets;
};
thread_local Deferred deferred;

// Wakes the waiters of the buckets: a waiter that counted itself is either
// still before its look at the state (it holds the lock and will see the new
// state) or asleep on the bucket's condition once the lock is ours.
void WakeBuckets(Dispatcher& d, const std::bitset<Dispatcher::kBuckets>& buckets) {
    { sys::CheckedLock hold(d.mutex); }
    for (std::size_t b = 0; b < Dispatcher::kBuckets; ++b)
        if (buckets.test(b)) d.changed[b].NotifyAll();
}

void WakeBucket(Dispatcher& d, std::size_t bucket) {
    { sys::CheckedLock hold(d.mutex); }
    d.changed[bucket].NotifyAll();
}

bool IsSynchronization(DispatcherType type) {
    return type == DispatcherType::SynchronizationEvent ||
           type == DispatcherType::SynchronizationTimer;
}

// Polls the object for a short while before a wait blocks: an object that a
// busy producer signals again and again (a worker's wake-up event) is then
// seen without a thread switch on either side, as a multiprocessor kernel's
// waiter would see it while it is still being scheduled out. On one
// processor nobody can signal meanwhile, so the poll is skipped.
void SpinBriefly(const DISPATCHER_HEADER* header) {
    if (!SpinningCanHelp()) return;
    constexpr int kPolls = 128;  // some microseconds
    const std::atomic_ref<const LONG> state(header->SignalState);
    for (int i = 0; i < kPolls; ++i) {
        if (state.load(std::memory_order_acquire) > 0) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

// Takes the signal of header if it is signalled: a synchronization object's
// signal is consumed (by one taker only), a notification object's stays.
bool TryTake(DISPATCHER_HEADER* header) {
    std::atomic_ref<LONG> state(header->SignalState);
    LONG seen = state.load();
    if (!IsSynchronization(header->Type)) return seen > 0;
    while (seen > 0)
        if (state.compare_exchange_weak(seen, 0)) return true;
    return false;
}

// Waits until header is signalled, consuming the signal of a synchronization
// object. A signalled object is taken without the dispatcher's lock.
bool Wait(DISPATCHER_HEADER* header, std::uint64_t timeoutMillis) {
    if (TryTake(header)) return true;
    if (timeoutMillis != 0) SpinBriefly(header);
    Dispatcher& d = TheDispatcher();
    sys::CheckedLock hold(d.mutex);
    if (TryTake(header)) return true;
    const std::size_t bucket = Dispatcher::BucketOf(header);
    d.waiting[bucket].fetch_add(1);
    std::atomic_ref<LONG> waiters(header->Waiters);
    waiters.fetch_add(1);
    const bool signalled =
        d.changed[bucket].WaitFor(hold, timeoutMillis, [header] { return TryTake(header); });
    waiters.fetch_sub(1);
    d.waiting[bucket].fetch_sub(1);
    return signalled;
}

}  // namespace

void SignalObject(DISPATCHER_HEADER* header, LONG state) {
    std::atomic_ref<LONG> signal(header->SignalState);
    // Signalling a signalled object changes nothing: whoever signalled it
    // first has woken its waiters.
    if (state > 0 && signal.load() > 0) return;
    Dispatcher& d = TheDispatcher();
    if (state <= 0) {
        sys::CheckedLock hold(d.mutex);
        signal.store(state);
        return;
    }
    // Past the store, the object is not touched again: a waiter that sees
    // the new state may return at once, and the object is often on its stack.
    const std::size_t bucket = Dispatcher::BucketOf(header);
    signal.store(state);
    if (d.waiting[bucket].load() == 0) return;
    if (deferred.depth > 0) {
        deferred.buckets.set(bucket);
        return;
    }
    WakeBucket(d, bucket);
}

DeferredWakes::DeferredWakes() { ++deferred.depth; }

DeferredWakes::~DeferredWakes() {
    if (--deferred.depth > 0 || deferred.buckets.none()) return;
    const std::bitset<Dispatcher::kBuckets> buckets = deferred.buckets;
    deferred.buckets.reset();
    WakeBuckets(TheDispatcher(), buckets);
}

bool WaitObject(DISPATCHER_HEADER* header, std::uint64_t timeoutMillis) {
    return Wait(header, timeoutMillis);
}

std::uint64_t MillisUntil(LONGLONG dueTime) {
    LONGLONG remaining = 0;
    if (dueTime < 0) {
        remaining = -dueTime;
    } else {
        LARGE_INTEGER now;
        KeQuerySystemTime(&now);
        remaining = dueTime - now.QuadPart;
    }
    if (remaining <= 0) return 0;
    return static_cast<std::uint64_t>((remaining + 9999) / 10000);
}

void KeInitializeEvent(PKEVENT event, EVENT_TYPE type, BOOLEAN state) {
    std::construct_at(event);
    event->Header.Type = type == NotificationEvent ? DispatcherType::NotificationEvent
                                                   : DispatcherType::SynchronizationEvent;
    event->Header.SignalState = state ? 1 : 0;
}

LONG KeSetEvent(PKEVENT event, KPRIORITY /*increment*/, BOOLEAN /*wait*/) {
    const LONG previous = std::atomic_ref<LONG>(event->Header.SignalState).load();
    SignalObject(&event->Header, 1);
    return previous;
}

void KeClearEvent(PKEVENT event) { std::atomic_ref<LONG>(event->Header.SignalState).store(0); }

LONG KeResetEvent(PKEVENT event) {
    return std::atomic_ref<LONG>(event->Header.SignalState).exchange(0);
}

LONG KeReadStateEvent(PKEVENT event) {
    return std::atomic_ref<LONG>(event->Header.SignalState).load();
}

NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON /*reason*/, KPROCESSOR_MODE /*mode*/,
                               BOOLEAN /*alertable*/, PLARGE_INTEGER timeout, Where where) {
    auto* header = static_cast<DISPATCHER_HEADER*>(object);
    const bool poll = timeout != nullptr && timeout->QuadPart == 0;
    if (!poll && KeGetCurrentIrql() > APC_LEVEL) {
        Bugcheck(Check::WaitAtRaisedIrql,
                 "wait with a non-zero time-out at IRQL " + std::to_string(KeGetCurrentIrql()),
                 where);
        return STATUS_TIMEOUT;
    }
    const std::uint64_t millis =
        timeout == nullptr ? sys::kInfinite : MillisUntil(timeout->QuadPart);
    return Wait(header, millis) ? STATUS_SUCCESS : STATUS_TIMEOUT;
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE /*mode*/, BOOLEAN /*alertable*/,
                                PLARGE_INTEGER interval, Where where) {
    RequirePassive(PassiveCall::WaitWithTimeout, where);
    const std::uint64_t millis = interval == nullptr ? 0 : MillisUntil(interval->QuadPart);
    if (millis > 0) sys::CurrentClock().SleepMicros(millis * 1000);
    return STATUS_SUCCESS;
}

ULONGLONG KeQueryInterruptTime() { return sys::CurrentClock().NowMicros() * 10; }

void KeQuerySystemTime(PLARGE_INTEGER time) {
    time->QuadPart = sys::CurrentClock().WallMicros() * 10 + kEpochDifference;
}

}  // namespace orva::wdm
