// A lock object over one HAL semaphore.
//
// The semaphore starts free and admits one holder; it is not recursive: a
// second Wait on the holding thread blocks until some thread Signals. Failed
// HAL calls are sent to the debugger output and otherwise ignored (a failed
// Wait returns as if the lock were taken).
#pragma once

#include "childdriver/hal/hal.h"
#include "childdriver/image/cv_object.h"

namespace CV {

class CvSemaphore : public CvObject {
public:
    CvSemaphore();
    ~CvSemaphore();
    // One object per semaphore: a copy would destroy the semaphore twice.
    CvSemaphore(const CvSemaphore&) = delete;
    CvSemaphore& operator=(const CvSemaphore&) = delete;

    void Wait();
    void Signal();

private:
    HALSemaphore* m_semaphore = nullptr;
};

// Holds a CvSemaphore for one scope.
class CvSemaphoreLock {
public:
    explicit CvSemaphoreLock(CvSemaphore& semaphore) : m_semaphore(semaphore) { m_semaphore.Wait(); }
    ~CvSemaphoreLock() { m_semaphore.Signal(); }
    CvSemaphoreLock(const CvSemaphoreLock&) = delete;
    CvSemaphoreLock& operator=(const CvSemaphoreLock&) = delete;

private:
    CvSemaphore& m_semaphore;
};

}  // namespace CV
