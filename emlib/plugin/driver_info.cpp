// The driver information of a camera the controller-manager plug-in serves:
// fixed answers for the driver's text, retries and timeout, the version from
// its controller, and the arming of its controller for an image transfer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "emlib/core/core_internal.h"
#include "emlib/plugin/plugin_internal.h"

namespace orva::emlib::plugin {
namespace {

constexpr const char* kInfoText = "Quenby Camera ";
constexpr u16 kRetries = 10;
constexpr u16 kTimeout = 350;
constexpr u32 kNumberDriverVersion = 191;
// The controller's transfer parameters: enable, the client's buffer and the
// bytes to transfer.
constexpr u32 kNumberTransferOn = 289, kNumberTransferBuffer = 290, kNumberTransferBytes = 291;
constexpr u32 kMaxTransferBytes = 0x400000;
constexpr u32 kStopTransfer = 0x7FFF;

rs_bool Fail(u16 code) {
    core::SetError(code);
    return 0;
}

// The camera is one of the table and the result pointer is given.
bool Usable(i16 hcam, const void* out) {
    if (!core::KnownCamera(hcam)) return false;
    if (out != nullptr) return true;
    core::SetError(C0_NULL_POINTER);
    return false;
}

// The bytes of one frame of the controller: its two dimensions multiplied,
// raised to an even number of pixels, two bytes each. A negative dimension
// counts as 0.
std::uint64_t FrameBytes(void* controller) {
    const auto width = static_cast<std::uint64_t>(
        std::max<i32>(CallEntry<i32>(controller, kEntryFrameWidth, 0), 0));
    const auto height = static_cast<std::uint64_t>(
        std::max<i32>(CallEntry<i32>(controller, kEntryFrameHeight, 0), 0));
    std::uint64_t pixels = width * height;
    pixels += pixels & 1;
    return pixels * 2;
}

}  // namespace
}  // namespace orva::emlib::plugin

using namespace orva::emlib;
using namespace orva::emlib::plugin;

rs_bool pi_dd_get_info(i16 hcam, i16 length, char* text) {
    if (!Usable(hcam, text)) return 0;
    // A length below 1 leaves no room even for the terminator: nothing is
    // written.
    if (length >= 1) std::snprintf(text, static_cast<std::size_t>(length), "%s", kInfoText);
    return 1;
}

rs_bool pi_dd_get_info_length(i16 hcam, i16* length) {
    if (!Usable(hcam, length)) return 0;
    *length = static_cast<i16>(std::strlen(kInfoText));
    return 1;
}

rs_bool pi_dd_get_retries(i16 hcam, u16* retries) {
    if (!Usable(hcam, retries)) return 0;
    *retries = kRetries;
    return 1;
}

rs_bool pi_dd_set_retries(i16 hcam, u16) {
    if (!core::KnownCamera(hcam)) return 0;
    return Fail(C0_CANT_WRIT_RETRIES);
}

rs_bool pi_dd_get_timeout(i16 hcam, u16* timeout) {
    if (!Usable(hcam, timeout)) return 0;
    *timeout = kTimeout;
    return 1;
}

rs_bool pi_dd_set_timeout(i16 hcam, u16) {
    if (!core::KnownCamera(hcam)) return 0;
    return Fail(C0_CANT_WRIT_TIMEOUT);
}

rs_bool pi_dd_get_ver(i16 hcam, u16* version) {
    if (!Usable(hcam, version)) return 0;
    void* controller = core::Entry(hcam).controller;
    if (controller == nullptr) return Fail(C0_BAD_CONTROLLER);
    // The controller counts versions in tenths: 23 is 2.3, reported as
    // 0x0230.
    u32 v = 0;
    GetInteger(controller, kNumberDriverVersion, &v);
    *version = static_cast<u16>((v / 10) * 256 + (v % 10) * 16);
    return 1;
}

rs_bool pi_cam_get_ccs_mem(i16 hcam, u16* size) {
    if (!Usable(hcam, size)) return 0;
    *size = 0;
    return 1;
}

rs_bool pi_dd_active(i16 hcam, void* buffer) {
    if (!core::KnownCamera(hcam)) return 0;
    void* controller = core::Entry(hcam).controller;
    if (controller == nullptr) return Fail(C0_BAD_CONTROLLER);
    u32 expected = 0;
    if (!core::StreamBytes(hcam, &expected)) return Fail(C0_NOT_INITIALIZED);
    const std::uint64_t bytes = std::min(expected, kMaxTransferBytes);
    const std::uint64_t frame = FrameBytes(controller);
    const std::uint64_t transfer = frame == 0 ? 0 : bytes / frame * frame;
    SetInteger(controller, kNumberTransferOn, 1);
    SetInteger(controller, kNumberTransferBuffer, reinterpret_cast<std::intptr_t>(buffer));
    SetInteger(controller, kNumberTransferBytes, static_cast<std::intptr_t>(transfer));
    CallEntry<i32>(controller, kEntryTransferEnable, 0, i32{1});
    Stop(controller, kStopTransfer);
    CallEntry<i32>(controller, kEntryApply, 0);
    return 1;
}
