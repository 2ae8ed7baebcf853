#include "platform/wdm/spin_lock.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "platform/wdm/bugcheck.h"
#include "platform/wdm/thread_context.h"

namespace orva::wdm {

KSPIN_LOCK IoCancelSpinLock{{}, {}, "cancel spin lock"};

namespace {

std::string ClassOf(const KSPIN_LOCK* lock) {
    if (lock->className != nullptr) return lock->className;
    char text[32];
    std::snprintf(text, sizeof text, "lock@%p", static_cast<const void*>(lock));
    return text;
}

// Every nesting seen: (outer class, inner class) -> place of the inner take.
class LockOrder {
public:
    // Records outer -> inner and returns the place of an earlier inner ->
    // outer nesting the first time the inversion is seen, else nothing.
    std::string Record(const std::string& outer, const std::string& inner, const std::string& place)
        EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        nestings_.emplace(std::make_pair(outer, inner), place);
        const auto reverse = nestings_.find(std::make_pair(inner, outer));
        if (reverse == nestings_.end()) return {};
        const auto pair = std::minmax(outer, inner);
        if (!reported_.insert(pair).second) return {};
        return reverse->second;
    }
    void Reset() EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        nestings_.clear();
        reported_.clear();
    }

private:
    sys::CheckedMutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> nestings_ GUARDED_BY(mutex_);
    std::set<std::pair<std::string, std::string>> reported_ GUARDED_BY(mutex_);
};

LockOrder& TheLockOrder() {
    static LockOrder order;
    return order;
}

// The identity of a lock's class without building its name: its class name
// (compared by text), else its address.
bool SameClass(const KSPIN_LOCK* a, const KSPIN_LOCK* b) {
    if (a->className != nullptr && b->className != nullptr)
        return a->className == b->className || std::strcmp(a->className, b->className) == 0;
    return a == b;
}
const void* ClassKey(const KSPIN_LOCK* lock) {
    return lock->className != nullptr ? static_cast<const void*>(lock->className) : lock;
}

// Bumped by ResetLockOrder: the threads' caches of recorded nestings are stale.
std::atomic<std::uint64_t> lockOrderEpoch{1};

// The nestings this thread has recorded already (by class key), so that a lock
// taken again and again under the same outer lock costs no names and no
// global lookup.
struct NestingCache {
    static constexpr std::size_t kSize = 16;
    std::uint64_t epoch = 0;
    std::array<std::pair<const void*, const void*>, kSize> pairs{};
    std::size_t next = 0;

    bool Knows(const void* outer, const void* inner) {
        const std::uint64_t now = lockOrderEpoch.load(std::memory_order_relaxed);
        if (epoch != now) {
            epoch = now;
            pairs.fill({nullptr, nullptr});
        }
        for (const auto& p : pairs)
            if (p.first == outer && p.second == inner) return true;
        return false;
    }
    void Remember(const void* outer, const void* inner) {
        pairs[next] = {outer, inner};
        next = (next + 1) % kSize;
    }
};

thread_local NestingCache nestingCache;

// Checks and records the take of lock by this thread; false when the take
// must not go on (the thread holds it already). A thread compares the owner
// only with its own id and always sees its own stores, so the owner's loads
// and stores need no ordering.
bool BeforeTake(KSPIN_LOCK* lock, const Where& where) {
    ThreadContext& t = CurrentThread();
    if (lock->owner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        Bugcheck(Check::SpinLockTakenTwice,
                 "spin lock " + ClassOf(lock) + " taken again by its holder", where);
        return false;
    }
    for (const HeldSpinLock& held : t.held) {
        if (SameClass(held.lock, lock)) continue;
        const void* outerKey = ClassKey(held.lock);
        const void* innerKey = ClassKey(lock);
        if (nestingCache.Knows(outerKey, innerKey)) continue;
        const std::string inner = ClassOf(lock);
        const std::string outer = ClassOf(held.lock);
        const std::string earlier = TheLockOrder().Record(outer, inner, PlaceOf(where));
        if (!earlier.empty()) {
            Bugcheck(Check::LockOrderInversion,
                     "spin lock " + inner + " taken while holding " + outer +
                         ", the reverse of an earlier nesting",
                     where, earlier);
        }
        nestingCache.Remember(outerKey, innerKey);
    }
    return true;
}

void AfterTake(KSPIN_LOCK* lock, const Where& where) {
    lock->owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    CurrentThread().held.push_back({lock, where});
}

// Checks the release; false when this thread does not hold the lock.
bool BeforeRelease(KSPIN_LOCK* lock, const Where& where) {
    ThreadContext& t = CurrentThread();
    if (lock->owner.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
        Bugcheck(Check::SpinLockReleaseMisuse,
                 "spin lock " + ClassOf(lock) + " released by a thread not holding it", where);
        return false;
    }
    if (t.irql != DISPATCH_LEVEL) {
        Bugcheck(Check::SpinLockReleaseMisuse,
                 "spin lock " + ClassOf(lock) + " released at IRQL " + std::to_string(t.irql),
                 where);
    }
    std::erase_if(t.held, [&](const HeldSpinLock& h) { return h.lock == lock; });
    lock->owner.store(std::thread::id{}, std::memory_order_relaxed);
    return true;
}

// Takes the lock's mutex as a spin lock is taken: its holders keep it for a
// few instructions, so a contended take polls for a while before it sleeps
// (a sleep and a wake-up cost far more than the wait); on one processor the
// holder cannot release it meanwhile, so the take sleeps at once.
void Take(KSPIN_LOCK* lock) NO_THREAD_SAFETY_ANALYSIS {
    constexpr int kPolls = 64;
    const int polls = SpinningCanHelp() ? kPolls : 1;
    for (int i = 0; i < polls; ++i) {
        if (lock->mutex.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    lock->mutex.lock();
}

}  // namespace

void KeInitializeSpinLock(PKSPIN_LOCK lock) { std::construct_at(lock); }

void SetSpinLockClass(PKSPIN_LOCK lock, const char* className) { lock->className = className; }

void KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql, Where where) NO_THREAD_SAFETY_ANALYSIS {
    ThreadContext& t = CurrentThread();
    if (t.irql > DISPATCH_LEVEL) {
        Bugcheck(Check::IrqlMisuse, "spin lock taken above DISPATCH_LEVEL", where);
    }
    *oldIrql = t.irql;
    if (!BeforeTake(lock, where)) return;
    Take(lock);
    t.irql = DISPATCH_LEVEL;
    AfterTake(lock, where);
}

void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL oldIrql, Where where) NO_THREAD_SAFETY_ANALYSIS {
    if (!BeforeRelease(lock, where)) return;
    lock->mutex.unlock();
    CurrentThread().irql = oldIrql;
}

void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock, Where where) NO_THREAD_SAFETY_ANALYSIS {
    if (CurrentThread().irql < DISPATCH_LEVEL) {
        Bugcheck(Check::IrqlMisuse, "spin lock taken at DPC level form below DISPATCH_LEVEL",
                 where);
    }
    if (!BeforeTake(lock, where)) return;
    Take(lock);
    AfterTake(lock, where);
}

void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock, Where where) NO_THREAD_SAFETY_ANALYSIS {
    if (!BeforeRelease(lock, where)) return;
    lock->mutex.unlock();
}

void IoAcquireCancelSpinLock(PKIRQL oldIrql, Where where) {
    KeAcquireSpinLock(&IoCancelSpinLock, oldIrql, where);
}

void IoReleaseCancelSpinLock(KIRQL oldIrql, Where where) {
    KeReleaseSpinLock(&IoCancelSpinLock, oldIrql, where);
}

void ResetLockOrder() {
    TheLockOrder().Reset();
    lockOrderEpoch.fetch_add(1);
}

}  // namespace orva::wdm
