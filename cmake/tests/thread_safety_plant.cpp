// Compiled by the test thread_safety.rejects_unguarded_access with clang's
// -Wthread-safety -Werror=thread-safety: as it stands it must compile, and
// with one of the ORVA_PLANT_* macros defined (an access to guarded data
// without its lock) it must not.
#include "childdriver/hal/hal_lock.h"
#include "platform/sys/checked_mutex.h"

namespace {

class Counter {
public:
    void Bump() EXCLUDES(lock_) {
        orva::sys::CheckedLock hold(lock_);
        ++count_;
    }
    int BumpUnderHalLock() {
        CV::HalLock hold(halLock_);
        return ++halCount_;
    }
#if defined(ORVA_PLANT_CHECKED)
    int Peek() const { return count_; }
#elif defined(ORVA_PLANT_HAL)
    int Peek() const { return halCount_; }
#elif defined(ORVA_PLANT_REQUIRES)
    int Peek() { return Locked(); }
#endif

private:
    int Locked() REQUIRES(lock_) { return count_; }

    orva::sys::CheckedMutex lock_;
    int count_ GUARDED_BY(lock_) = 0;
    CV::HalSemaphoreHolder halLock_;
    int halCount_ GUARDED_BY(halLock_) = 0;
};

}  // namespace

int ThreadSafetyPlant() {
    Counter counter;
    counter.Bump();
    return counter.BumpUnderHalLock();
}
