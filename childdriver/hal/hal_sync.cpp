// HAL semaphores and conditions for the camera layer.
//
// A semaphore starts with count 1 and a maximum of 100 and serves as a lock;
// a condition is an auto-reset event that starts non-signalled. A null holder
// stands for a holder whose system object could not be made: its waits fail
// with 32 or 33.
#include <memory>
#include <new>

#include "childdriver/hal/hal.h"
#include "platform/sys/last_error.h"
#include "platform/sys/sync.h"

struct HALSemaphore {
    orva::sys::Semaphore semaphore{1, 100};
};

struct HALCondition {
    orva::sys::Event event{orva::sys::Event::Mode::AutoReset, false};
};

namespace {

namespace sys = orva::sys;

constexpr std::uint64_t kNanosPerMilli = 1'000'000;

// Makes a holder for a C caller, who gives it back to its destroy function.
template <typename Holder>
Holder* MakeHolder() {
    try {
        return std::make_unique<Holder>().release();
    } catch (const std::bad_alloc&) {
        sys::SetLastError(sys::kErrorNotEnoughMemory);
        return nullptr;
    }
}

template <typename Holder>
void FreeHolder(Holder** holder) {
    std::unique_ptr<Holder> owned(*holder);
    *holder = nullptr;
}

HALStatus ConditionWaitResult(sys::WaitResult result) {
    if (result == sys::WaitResult::Signalled) return HAL_OK;
    if (result == sys::WaitResult::TimedOut) sys::SetLastError(sys::kErrorWaitTimeout);
    return HAL_ERR_CONDITION;
}

}  // namespace

HALStatus HAL_SemaphoreCreate(HALSemaphore** holder) {
    if (holder != nullptr) *holder = MakeHolder<HALSemaphore>();
    return HAL_OK;
}

HALStatus HAL_SemaphoreWait(HALSemaphore* holder) {
    if (holder == nullptr) {
        sys::SetLastError(sys::kErrorInvalidHandle);
        return HAL_ERR_SEMAPHORE;
    }
    return holder->semaphore.Wait() == sys::WaitResult::Signalled ? HAL_OK : HAL_ERR_SEMAPHORE;
}

HALStatus HAL_SemaphoreSignal(HALSemaphore* holder) {
    if (holder != nullptr) {
        holder->semaphore.Release();
    } else {
        sys::SetLastError(sys::kErrorInvalidHandle);
    }
    return HAL_OK;
}

HALStatus HAL_SemaphoreDestroy(HALSemaphore** holder) {
    if (holder != nullptr && *holder != nullptr) FreeHolder(holder);
    return HAL_OK;
}

HALStatus HAL_ConditionCreate(HALCondition** holder) {
    if (holder != nullptr) *holder = MakeHolder<HALCondition>();
    return HAL_OK;
}

HALStatus HAL_ConditionWait(HALCondition* holder, std::uint32_t /*reserved*/) {
    if (holder == nullptr) {
        sys::SetLastError(sys::kErrorInvalidHandle);
        return HAL_ERR_CONDITION;
    }
    return ConditionWaitResult(holder->event.Wait());
}

HALStatus HAL_ConditionTimedWait(HALCondition* holder, std::uint32_t /*reserved*/,
                                 std::uint64_t timeoutNanos) {
    if (holder == nullptr) {
        sys::SetLastError(sys::kErrorInvalidHandle);
        return HAL_ERR_CONDITION;
    }
    // Whole milliseconds, rounded down; kept 64-bit so that a long time-out
    // never wraps into a short one.
    return ConditionWaitResult(holder->event.Wait(timeoutNanos / kNanosPerMilli));
}

HALStatus HAL_ConditionReset(HALCondition* holder, std::uint32_t /*reserved*/) {
    if (holder != nullptr) holder->event.Reset();
    return HAL_OK;
}

HALStatus HAL_ConditionSignal(HALCondition* holder, std::uint32_t /*reserved*/) {
    if (holder == nullptr) {
        sys::SetLastError(sys::kErrorInvalidHandle);
        return HAL_ERR_CONDITION;
    }
    holder->event.Set();
    return HAL_OK;
}

HALStatus HAL_ConditionDestroy(HALCondition** holder) {
    if (holder == nullptr || *holder == nullptr) {
        sys::SetLastError(sys::kErrorInvalidHandle);
        return HAL_ERR_CONDITION;
    }
    FreeHolder(holder);
    return HAL_OK;
}
