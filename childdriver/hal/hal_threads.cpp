// HAL threads.
//
// A thread record is shared between its caller and its running thread: the
// caller's share is held in the table below until HAL_ThreadCleanup or
// HAL_ThreadTerminate gives it up, the thread's share until its routine has
// returned. So a record is never freed while its thread still runs, even when
// a clean-up stops waiting for it. Threads are never killed: a thread ends by
// returning from its routine.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "childdriver/hal/hal.h"
#include "childdriver/hal/hal_diagnostics.h"
#include "platform/sys/last_error.h"
#include "platform/sys/thread.h"

struct HALThread {
    orva::sys::Thread thread;
};

namespace {

namespace sys = orva::sys;

// The callers' shares of the thread records they hold.
class ThreadRecords {
public:
    HALThread* Add(std::shared_ptr<HALThread> record) {
        std::lock_guard lock(mutex_);
        HALThread* key = record.get();
        records_.emplace(key, std::move(record));
        return key;
    }
    std::shared_ptr<HALThread> Find(HALThread* key) {
        std::lock_guard lock(mutex_);
        auto it = records_.find(key);
        return it == records_.end() ? nullptr : it->second;
    }
    void Remove(HALThread* key) {
        std::shared_ptr<HALThread> share;  // released outside the lock
        std::lock_guard lock(mutex_);
        auto it = records_.find(key);
        if (it == records_.end()) return;
        share = std::move(it->second);
        records_.erase(it);
    }

private:
    std::mutex mutex_;
    std::unordered_map<HALThread*, std::shared_ptr<HALThread>> records_;
};

ThreadRecords& Records() {
    static ThreadRecords records;
    return records;
}

std::uint64_t TimeoutFromMillis(std::uint32_t milliseconds) {
    return milliseconds == HAL_INFINITE ? sys::kInfinite : milliseconds;
}

}  // namespace

HALStatus HAL_ThreadCreate(HAL_ThreadRoutine routine, void* argument, HALThread** thread) {
    if (thread == nullptr) return HAL_OK;
    auto record = std::make_shared<HALThread>();
    if (routine != nullptr) {
        // A refused thread leaves a record without a thread, as a failed
        // system call leaves a record with a null handle.
        record->thread.Start([routine, argument, share = record]() mutable {
            routine(argument);  // its result is not used
            share.reset();
        });
    } else {
        sys::SetLastError(sys::kErrorInvalidParameter);
    }
    *thread = Records().Add(std::move(record));
    return HAL_OK;
}

HALStatus HAL_ThreadCleanup(HALThread* thread, std::uint32_t milliseconds) {
    std::shared_ptr<HALThread> record = Records().Find(thread);
    if (!record) return HAL_OK;
    if (record->thread.Wait(TimeoutFromMillis(milliseconds)) == sys::WaitResult::TimedOut) {
        // The thread keeps its share of the record and frees it when it ends.
        record->thread.Detach();
        hal::Diagnostic(
            "HAL_ThreadCleanup: thread %u still runs after %u ms; released when it ends",
            record->thread.Id(), milliseconds);
    }
    Records().Remove(thread);
    return HAL_OK;
}

HALStatus HAL_ThreadTerminate(HALThread* thread) {
    std::shared_ptr<HALThread> record = Records().Find(thread);
    if (!record) {
        sys::SetLastError(sys::kErrorInvalidHandle);
        return HAL_ERR_THREAD_TERMINATE;
    }
    if (record->thread.Running()) {
        // No thread is killed; it must end by returning. The record stays.
        sys::SetLastError(sys::kErrorAccessDenied);
        return HAL_ERR_THREAD_TERMINATE;
    }
    record->thread.Wait(0);
    Records().Remove(thread);
    return HAL_OK;
}
