// The camera's serial number and model name as text.
#include <cstring>

#include "childdriver/api/api_checks.h"
#include "childdriver/api/api_params.h"
#include "childdriver/api/api_state.h"

using namespace CV;

namespace {

// Copies text with its terminator into a buffer of size bytes; 2, with the
// buffer untouched, when it does not fit.
Orva_Err CopyText(const char* text, char* buffer, uint32_t size) {
    const std::size_t length = std::strlen(text);
    if (size < length + 1) return cverrInvalidParameterValue;
    std::memcpy(buffer, text, length + 1);
    return cverrSuccess;
}

}  // namespace

ORVA_EXPORT Orva_Err Orva_GetSerialString(Orva_Handle handle, char* text, uint32_t size) {
    ApiTrace trace(__func__);
    // Exclusive access is tested before the open state in this call.
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    const std::shared_ptr<CvCamera> camera = CameraOf(handle);
    if (!camera) return trace.End(cverrHandleInvalid);
    if (text == nullptr) return trace.End(cverrInvalidParameterValue);
    if (Orva_Err e = CheckExclusive(__func__, *camera)) return trace.End(e);
    if (Orva_Err e = CheckOpen(*camera)) return trace.End(e);

    CorvantaFWCamera* fw = FwCameraOf(camera);
    if (fw == nullptr) return trace.End(cverrNotSupported);
    const char* serial = fw->GetSerialNumberString();
    if (Orva_Err e = CopyText(serial, text, size)) return trace.End(e);
    CvLogMessage(__func__, "Serial: %s", serial);
    return trace.End(cverrSuccess);
}

ORVA_EXPORT Orva_Err Orva_GetCameraModelString(Orva_Handle handle, char* text, uint32_t size) {
    ApiTrace trace(__func__);
    std::shared_ptr<CvCamera> camera;
    const Orva_Err textResult = text ? cverrSuccess : cverrInvalidParameterValue;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera, textResult)) return trace.End(e);

    const char* model = camera->GetCameraModelString();
    if (Orva_Err e = CopyText(model, text, size)) return trace.End(e);
    CvLogMessage(__func__, "Camera model: %s", model);
    return trace.End(cverrSuccess);
}
