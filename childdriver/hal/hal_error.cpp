// HAL error texts, memory hand-back and the camera layer's status mapping.
#include <cstdlib>
#include <string>

#include "childdriver/hal/hal.h"
#include "platform/sys/last_error.h"

namespace {

struct StatusMapping {
    HALStatus hal;
    std::int16_t camera;
};

// Failures that have a camera status of their own; every other gives 9.
constexpr StatusMapping kCameraStatuses[] = {{HAL_OK, 0}, {24, 7}, {39, 25}};
constexpr std::int16_t kOtherFailure = 9;

}  // namespace

const char* HAL_ErrorMessage(HALStatus /*status*/, std::uint32_t /*reserved*/) {
    // One text per thread, valid until the thread asks again: callers print it
    // and never free it.
    thread_local std::string text;
    text = orva::sys::ErrorText(orva::sys::GetLastError());
    return text.c_str();
}

HALStatus HAL_MemoryFree(void* memory) {
    std::free(memory);
    return HAL_OK;
}

std::int16_t HalStatusToCameraStatus(HALStatus status) {
    for (const auto& m : kCameraStatuses) {
        if (m.hal == status) return m.camera;
    }
    return kOtherFailure;
}
