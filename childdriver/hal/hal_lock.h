// A HAL semaphore used as a lock whose failures are reported: a failed wait
// or release answers the camera status of the HAL failure, after sending the
// HAL's text for it to the debugger output.
//
// The holder is a capability for clang's lock-rule analysis, so data it
// guards can be marked GUARDED_BY(holder) and HalLock is checked like any
// scoped lock. A failed wait leaves the semaphore not held although the
// analysis counts it as taken: the holder of a failed HalLock answers its
// Status() and touches nothing guarded.
#pragma once

#include "childdriver/hal/camera_status.h"
#include "childdriver/hal/hal.h"
#include "platform/sys/thread_annotations.h"

namespace CV {

// Owns one HAL semaphore (count 1: a lock).
class CAPABILITY("mutex") HalSemaphoreHolder {
public:
    HalSemaphoreHolder();
    ~HalSemaphoreHolder();
    HalSemaphoreHolder(const HalSemaphoreHolder&) = delete;
    HalSemaphoreHolder& operator=(const HalSemaphoreHolder&) = delete;

    HALSemaphore* Get() const { return m_semaphore; }

private:
    HALSemaphore* m_semaphore = nullptr;
};

// Holds the semaphore for one scope. A failed wait leaves it not held:
// Failed() is true and Status() gives the camera status to answer.
class SCOPED_CAPABILITY HalLock {
public:
    explicit HalLock(const HalSemaphoreHolder& semaphore) ACQUIRE(semaphore);
    ~HalLock() RELEASE();
    HalLock(const HalLock&) = delete;
    HalLock& operator=(const HalLock&) = delete;

    bool Failed() const { return m_status != 0; }
    CameraStatus Status() const { return m_status; }
    // Releases now; 0, or the camera status of a failed release.
    CameraStatus Release() RELEASE();

private:
    HALSemaphore* m_semaphore;
    CameraStatus m_status;
    bool m_held;
};

}  // namespace CV
