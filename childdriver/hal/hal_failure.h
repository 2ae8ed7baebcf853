// How the camera layer reports a failed HAL call: it sends the HAL's text to
// the debugger output and answers the mapped camera status.
#pragma once

#include "childdriver/hal/camera_status.h"
#include "childdriver/hal/hal.h"
#include "platform/debug_output/debug_output.h"

namespace CV {

inline CameraStatus ReportHalFailure(HALStatus status) {
    orva::dbgout::Write(HAL_ErrorMessage(status, 0));
    return HalStatusToCameraStatus(status);
}

}  // namespace CV
