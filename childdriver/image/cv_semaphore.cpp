#include "childdriver/image/cv_semaphore.h"

#include <cstdio>

namespace CV {

CvSemaphore::CvSemaphore() {
    if (HAL_SemaphoreCreate(&m_semaphore) != HAL_OK) {
        std::fputs("CvSemaphore::CvSemaphore() call to HAL_SemaphoreCreate failed\n", stdout);
    }
}

CvSemaphore::~CvSemaphore() {
    if (HAL_SemaphoreDestroy(&m_semaphore) != HAL_OK) {
        std::fputs("CvSemaphore::CvSemaphore() call to HAL_SemaphoreDestroy failed\n", stdout);
    }
}

void CvSemaphore::Wait() {
    if (HAL_SemaphoreWait(m_semaphore) != HAL_OK) {
        std::fputs("CvSemaphore::CvSemaphore() call to HAL_SemaphoreWait failed\n", stdout);
    }
}

void CvSemaphore::Signal() {
    if (HAL_SemaphoreSignal(m_semaphore) != HAL_OK) {
        std::fputs("CvSemaphore::CvSemaphore() call to HAL_SemaphoreSignal failed\n", stdout);
    }
}

}  // namespace CV
