/*
 * Turns overlapped requests to the camera driver into blocking calls, each with an event of its
 * own and no time-out.
 */
#include "childdriver/hal/kd_connection.h"
#include "platform/sys/last_error.h"

namespace hal::kd {

bool Request(KdConnection& c, std::uint32_t code, const void* in, std::uint32_t inBytes, void* out,
             std::uint32_t outBytes, std::uint32_t* returned) {
    namespace devio = orva::devio;
    orva::sys::Event done(orva::sys::Event::Mode::ManualReset, false);
    devio::Overlapped overlapped{&done, nullptr};
    std::uint32_t scratch = 0;
    std::uint32_t& bytes = returned != nullptr ? *returned : scratch;
    bytes = 0;
    if (devio::DeviceIoControl(c.device, code, in, inBytes, out, outBytes, &bytes, &overlapped)) {
        return true;
    }
    if (orva::sys::GetLastError() != orva::sys::kErrorIoPending) return false;
    // Waits until the request has ended, because the driver may use the event and overlapped
    // record on this stack until then.
    return devio::GetOverlappedResult(c.device, overlapped, &bytes, true);
}

}  // namespace hal::kd
