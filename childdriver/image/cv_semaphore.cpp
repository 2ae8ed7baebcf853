/*
 * Ties one HAL semaphore to an object's lifetime: the constructor creates it, Wait and Signal use
 * it, and the destructor destroys it, so every user must be finished by then.
 */
#include "childdriver/image/cv_semaphore.h"

#include "platform/debug_output/debug_output.h"

namespace CV {

CvSemaphore::CvSemaphore() {
    // Passes the member's address so the call can store the handle that Wait and Signal later use.
    if (HAL_SemaphoreCreate(&m_semaphore) != HAL_OK) {
        orva::dbgout::Write("CvSemaphore::CvSemaphore() call to HAL_SemaphoreCreate failed");
    }
}

CvSemaphore::~CvSemaphore() {
    if (HAL_SemaphoreDestroy(&m_semaphore) != HAL_OK) {
        orva::dbgout::Write("CvSemaphore::CvSemaphore() call to HAL_SemaphoreDestroy failed");
    }
}

void CvSemaphore::Wait() {
    if (HAL_SemaphoreWait(m_semaphore) != HAL_OK) {
        orva::dbgout::Write("CvSemaphore::CvSemaphore() call to HAL_SemaphoreWait failed");
    }
}

void CvSemaphore::Signal() {
    if (HAL_SemaphoreSignal(m_semaphore) != HAL_OK) {
        orva::dbgout::Write("CvSemaphore::CvSemaphore() call to HAL_SemaphoreSignal failed");
    }
}

}  // namespace CV
