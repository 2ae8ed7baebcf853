// The device-layer object, the request wrapper, the status query and the
// library's error code.
#include <cctype>
#include <cstring>

#include "emlib/ddi/ddi_internal.h"
#include "platform/sys/last_error.h"

namespace orva::emlib {
namespace {

// The last error of a request refused for a removed camera.
constexpr u32 kErrorDeviceNotConnected = 1167;

std::atomic<i16> gErrorCode{0};
std::atomic<RetriesQuery> gRetriesQuery{nullptr};

}  // namespace

// Built on first use, and the one instance shared by the open, close and notification-thread code.
DdiObject& Ddi() {
    static DdiObject ddi;
    return ddi;
}

bool ValidIndex(i16 AnHdev) { return AnHdev >= 0 && AnHdev < kMaxCameras; }

// Indexes Cam without a range check, so callers validate first. A removed camera counts as open:
// it must still be closed before pd_cam_open accepts it again.
bool IsOpenOrRemoved(i16 AnHdev) {
    const u32 state = Ddi().Cam[AnHdev].nState.load();
    return state == kOpen || state == kRemoved;
}

bool IsRemoved(i16 AnHdev) { return Ddi().Cam[AnHdev].nState.load() == kRemoved; }

// Ignores case: CvEMFW matches through "FW". Opened starts the notification thread only for such
// drivers.
bool IsFireWireDriver(i16 AnHdev) {
    std::string upper(Ddi().Cam[AnHdev].driver_name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.find("1394") != std::string::npos || upper.find("FW") != std::string::npos;
}

bool CameraRequest(i16 AnHdev, u32 code, const void* input, u32 inputSize, void* output,
                   u32 outputSize, u32* bytes) {
    // Cleared before the early returns, so a refused request reports 0 bytes; SendOpen compares
    // this count with the size of its status.
    if (bytes != nullptr) *bytes = 0;
    if (!ValidIndex(AnHdev)) {
        sys::SetLastError(sys::kErrorInvalidHandle);
        return false;
    }
    // A removed camera's requests stop here, even PD_CAM_CLOSE; pd_cam_close ignores that result
    // and still releases the handles.
    if (IsRemoved(AnHdev)) {
        sys::SetLastError(kErrorDeviceNotConnected);
        return false;
    }
    u32 got = 0;
    const bool ok = devio::DeviceIoControl(Ddi().Cam[AnHdev].handle, code, input, inputSize, output,
                                           outputSize, &got, nullptr);
    if (bytes != nullptr) *bytes = got;
    return ok;
}

bool driver_get_status(i16 AnHdev, em1394::ImageDataStatus& status, int line) {
    status = {};
    const bool ok =
        CameraRequest(AnHdev, em1394::PD_GET_IMAGE_DATA_STATUS, nullptr, 0, &status, sizeof status);
    // Replaces whatever the failed request left in the struct, since pd_cam_close reads cam_stat
    // without checking the result.
    if (!ok) status = {DDI_STATUS_UNKNOWN, 0, 0};
    Trace(kTraceDetail, "driver_get_status",
          ok ? "DDI: PD_GET_IMAGE_DATA_STATUS: ok - called from line %d\n"
             : "DDI: PD_GET_IMAGE_DATA_STATUS: failed - called from line %d\n",
          line);
    Trace(kTraceDetail, "driver_get_status",
          "   cam_stat(0x%08lx,%ld), bytes_left(%ld), frame_cnt(%ld)\n",
          static_cast<unsigned long>(status.cam_stat), static_cast<long>(status.cam_stat),
          static_cast<long>(status.bytes_left), static_cast<long>(status.frame_cnt));
    return ok;
}

i16 ErrorCode() { return gErrorCode.load(); }

void SetRetriesQuery(RetriesQuery query) { gRetriesQuery.store(query); }
RetriesQuery GetRetriesQuery() { return gRetriesQuery.load(); }

}  // namespace orva::emlib

// Returns 1 whatever the code; the stored value is read back through ErrorCode.
i16 pv_set_error_code(i16 code) {
    orva::emlib::gErrorCode.store(code);
    return 1;
}
