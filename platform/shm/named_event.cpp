/*
 * Builds an event from one 32-bit word in shared memory and the Linux futex call. Set stores 1 and
 * wakes the sleepers; Wait tests the word, sleeps while it is 0 and tests again after every
 * wake-up. Only the test decides the result, so spurious wake-ups and expired slices do no harm.
 * Timed waits sleep in short slices and compare the current clock with a deadline in between.
 */
#include "platform/shm/named_event.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>

#include "platform/sys/clock.h"
#include "platform/sys/last_error.h"

namespace orva::shm {
namespace {

namespace sys = orva::sys;

// The longest real pause of a timed wait before it looks at the clock again,
// so that a virtual clock's time-out is noticed promptly.
constexpr std::uint64_t kSliceMicros = 10'000;

long Futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value, const timespec* timeout) {
    // Not FUTEX_PRIVATE: the word lives in memory shared between processes.
    return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op, value, timeout, nullptr,
                     0);
}

}  // namespace

struct NamedEvent::Shared {
    std::atomic<std::uint32_t> state;  // 1 signalled, 0 not
    std::atomic<std::uint32_t> mode;
};
// The futex call works on the raw 32-bit word, so the atomic must not depend on a separate lock.
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

std::string NamedEvent::ObjectName(std::string_view name) { return "event." + std::string(name); }

NamedEvent::Shared* NamedEvent::shared() const { return static_cast<Shared*>(memory_.Data()); }

bool NamedEvent::Open(std::string_view name, Mode mode, bool initiallySignalled, NamedEvent& out) {
    NamedEvent event;
    const bool ok =
        SharedMemory::Open(ObjectName(name), sizeof(Shared), event.memory_, [&](void* p) {
            // Runs for the first holder only; for later openers the mode and initiallySignalled
            // arguments have no effect.
            auto* s = new (p) Shared;
            s->state.store(initiallySignalled ? 1 : 0);
            s->mode.store(static_cast<std::uint32_t>(mode));
        });
    if (!ok) return false;
    out = std::move(event);
    return true;
}

void NamedEvent::Set() {
    if (!Valid()) return;
    // The store must come before the wake. A waiter that saw 0 but is not yet asleep then finds
    // the word changed, and FUTEX_WAIT returns at once instead of missing the signal.
    shared()->state.store(1);
    // Wakes every sleeper in both modes; with auto reset one of them wins the exchange in Wait and
    // the others go back to sleep.
    Futex(&shared()->state, FUTEX_WAKE, INT_MAX, nullptr);
}

void NamedEvent::Reset() {
    if (Valid()) shared()->state.store(0);
}

sys::WaitResult NamedEvent::Wait(std::uint64_t timeoutMillis) {
    if (!Valid()) {
        sys::SetLastError(sys::kErrorInvalidHandle);
        return sys::WaitResult::Failed;
    }
    Shared* s = shared();
    // Taken from the shared word, not from what this process passed to Open.
    const bool autoReset = s->mode.load() == static_cast<std::uint32_t>(Mode::AutoReset);
    const std::uint64_t deadline = sys::DeadlineAfterMillis(timeoutMillis);
    for (;;) {
        // Set anew each turn, because a failed exchange overwrites it with 0.
        std::uint32_t expected = 1;
        // Auto reset tests and clears in one step, so two waiters cannot use the same signal. The
        // test precedes the deadline check, so a signalled event wins over an expired time-out.
        if (autoReset ? s->state.compare_exchange_strong(expected, 0) : s->state.load() == 1) {
            return sys::WaitResult::Signalled;
        }
        if (timeoutMillis == sys::kInfinite) {
            Futex(&s->state, FUTEX_WAIT, 0, nullptr);
            continue;
        }
        const std::uint64_t now = sys::CurrentClock().NowMicros();
        if (now >= deadline) return sys::WaitResult::TimedOut;
        // now is below deadline here, so the subtraction cannot wrap. With 25,000 microseconds
        // left the slice is 10,000, which is 10,000,000 ns and fits tv_nsec with zero seconds.
        const std::uint64_t slice = std::min(deadline - now, kSliceMicros);
        const timespec ts{0, static_cast<long>(slice * 1000)};
        Futex(&s->state, FUTEX_WAIT, 0, &ts);
    }
}

}  // namespace orva::shm
