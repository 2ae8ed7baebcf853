// How the camera layer reports a failed HAL call: it prints the HAL's text to
// standard output and answers the mapped camera status.
#pragma once

#include <cstdio>

#include "childdriver/camera/cv_camera.h"
#include "childdriver/hal/hal.h"

namespace CV {

inline CameraStatus ReportHalFailure(HALStatus status) {
    std::printf("%s\n", HAL_ErrorMessage(status, 0));
    return HalStatusToCameraStatus(status);
}

}  // namespace CV
