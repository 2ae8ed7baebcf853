/*
 * Wraps HAL semaphore calls in an owner and a scoped lock, passing each status through one
 * reporting helper.
 */
#include "childdriver/hal/hal_lock.h"

#include "childdriver/hal/hal_failure.h"

namespace CV {

namespace {

CameraStatus Report(HALStatus status) {
    return status == HAL_OK ? kCamSuccess : ReportHalFailure(status);
}

}  // namespace

HalSemaphoreHolder::HalSemaphoreHolder() {
    static_cast<void>(Report(HAL_SemaphoreCreate(&m_semaphore)));
}

HalSemaphoreHolder::~HalSemaphoreHolder() {
    static_cast<void>(Report(HAL_SemaphoreDestroy(&m_semaphore)));
}

// Initialisation follows the declaration order in the class: the wait needs m_semaphore, and
// m_held needs the wait's status.
HalLock::HalLock(const HalSemaphoreHolder& semaphore)
    : m_semaphore(semaphore.Get()),
      m_status(Report(HAL_SemaphoreWait(m_semaphore))),
      m_held(m_status == 0) {}

HalLock::~HalLock() { static_cast<void>(Release()); }

CameraStatus HalLock::Release() {
    if (!m_held) return kCamSuccess;
    // Cleared before signalling, so the destructor does not signal a second time, even after a
    // failed release.
    m_held = false;
    return Report(HAL_SemaphoreSignal(m_semaphore));
}

}  // namespace CV
