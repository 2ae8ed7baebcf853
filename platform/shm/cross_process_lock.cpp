#include "platform/shm/cross_process_lock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "platform/shm/process_identity.h"
#include "platform/sys/clock.h"
#include "platform/sys/last_error.h"

namespace orva::shm {
namespace {

namespace sys = orva::sys;

// The longest real pause between two looks at a held lock, so that a virtual
// clock's time-out and a holder's end are noticed promptly.
constexpr auto kSlice = std::chrono::milliseconds(2);

}  // namespace

struct CrossProcessLock::Shared {
    std::atomic<std::uint64_t> holder;  // process token, 0 when free
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

std::string CrossProcessLock::ObjectName(std::string_view name) {
    return "lock." + std::string(name);
}

CrossProcessLock::Shared* CrossProcessLock::shared() const {
    return static_cast<Shared*>(memory_.Data());
}

bool CrossProcessLock::Open(std::string_view name, CrossProcessLock& out) {
    CrossProcessLock lock;
    if (!SharedMemory::Open(ObjectName(name), sizeof(Shared), lock.memory_,
                            [](void* p) { new (p) Shared{0}; })) {
        return false;
    }
    out = std::move(lock);
    return true;
}

std::uint64_t CrossProcessLock::Holder() const { return Valid() ? shared()->holder.load() : 0; }

bool CrossProcessLock::TakeFor(std::uint64_t token) {
    if (!Valid() || token == 0) return false;
    std::uint64_t expected = shared()->holder.load();
    // A holder that has ended holds nothing.
    if (expected != 0 && TokenAlive(expected)) return false;
    return shared()->holder.compare_exchange_strong(expected, token);
}

sys::WaitResult CrossProcessLock::Take(std::uint64_t timeoutMillis) {
    if (!Valid()) {
        sys::SetLastError(sys::kErrorInvalidHandle);
        return sys::WaitResult::Failed;
    }
    const std::uint64_t self = SelfToken();
    const std::uint64_t deadline = sys::DeadlineAfterMillis(timeoutMillis);
    for (;;) {
        if (TakeFor(self)) return sys::WaitResult::Signalled;
        if (timeoutMillis != sys::kInfinite && sys::CurrentClock().NowMicros() >= deadline) {
            return sys::WaitResult::TimedOut;
        }
        // The holder gives the lock back in real time; the time-out runs on
        // the current clock.
        std::this_thread::sleep_for(kSlice);
    }
}

void CrossProcessLock::Release() {
    if (!Valid()) return;
    std::uint64_t self = SelfToken();
    shared()->holder.compare_exchange_strong(self, 0);
}

CrossProcessLockOwner::CrossProcessLockOwner(CrossProcessLock& lock, std::uint64_t timeoutMillis) {
    if (lock.Take(timeoutMillis) == sys::WaitResult::Signalled) lock_ = &lock;
}

CrossProcessLockOwner::~CrossProcessLockOwner() { Release(); }

void CrossProcessLockOwner::Release() {
    if (lock_ != nullptr) lock_->Release();
    lock_ = nullptr;
}

}  // namespace orva::shm
