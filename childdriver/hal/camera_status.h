// The camera layer's status: the signed 16-bit result of every camera
// operation, 0 success, 15 feature absent (success at the API), other values
// failures. It sits beside the HAL because the HAL wrappers (hal_lock.h,
// hal_failure.h) answer in it, and the camera, the filters and the API all
// speak it without depending on each other.
#pragma once

#include <cstdint>

namespace CV {

using CameraStatus = std::int16_t;

enum : CameraStatus {
    kCamSuccess = 0,
    kCamRefused = 1,
    kCamBadGainModel = 2,
    kCamOutOfRange = 3,
    kCamBandwidth = 7,
    kCamBadTransport = 8,
    kCamHalFailure = 9,
    kCamFeatureAbsent = 15,
    kCamTriggerNotStreaming = 17,
    kCamNoImage = 21,
    kCamTriggerModeNotSoftware = 22,
    kCamAlreadyInitialized = 24,
    kCamHalFault = 25,
};

}  // namespace CV
