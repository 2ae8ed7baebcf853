// A HAL semaphore used as a lock whose failures are reported: the filter
// wheel answers a failed wait or release with the camera status of the HAL
// failure, after printing the HAL's text for it.
#pragma once

#include "childdriver/camera/cv_camera.h"
#include "childdriver/hal/hal.h"

namespace CV {

// Owns one HAL semaphore (count 1: a lock).
class HalSemaphoreHolder {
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
class HalLock {
public:
    explicit HalLock(const HalSemaphoreHolder& semaphore);
    ~HalLock();
    HalLock(const HalLock&) = delete;
    HalLock& operator=(const HalLock&) = delete;

    bool Failed() const { return m_status != 0; }
    CameraStatus Status() const { return m_status; }
    // Releases now; 0, or the camera status of a failed release.
    CameraStatus Release();

private:
    HALSemaphore* m_semaphore;
    CameraStatus m_status;
    bool m_held;
};

}  // namespace CV
