/*
 * Gate checks that API calls run before touching a camera. Each yields zero on a pass, so callers
 * chain them and return the first failure; the combined check also resolves the handle to a shared
 * pointer the caller holds.
 */
#include "childdriver/api/api_checks.h"

#include "childdriver/api/api_state.h"

namespace CV {

// Only the pointer is kept, so the name must outlive the trace, as `__func__` does.
ApiTrace::ApiTrace(const char* function, KeyFlavour flavour, std::uint32_t key)
    : function_(function) {
    switch (flavour) {
        case KeyFlavour::Param32: CvLogTraceStartParam(function, key); break;
        case KeyFlavour::ParamS32: CvLogTraceStartParamS32(function, key); break;
        case KeyFlavour::Param64: CvLogTraceStartParam64(function, key); break;
    }
}

Orva_Err TranslateCameraStatus(CameraStatus status) {
    switch (status) {
        case kCamSuccess:
        // An absent feature passes as success, so white balance carries on to read the scales
        // after it.
        case kCamFeatureAbsent:
            return cverrSuccess;
        case kCamBandwidth:
        case kCamAlreadyInitialized:
            return cverrStreamFault;
        case kCamHalFault:
            return cverrCameraFault;
        default:
            return cverrDriverFault;
    }
}

Orva_Err CheckLoaded() { return CvCamera::IsInitalized() ? cverrSuccess : cverrDriverNotLoaded; }

Orva_Err CheckOpen(const CvCamera& camera) {
    return camera.IsCameraOpen() ? cverrSuccess : cverrHandleInvalid;
}

Orva_Err CheckExclusive(const char* function, const CvCamera& camera) {
    if (camera.DoWeHaveExclusiveAccess()) {
        return cverrSuccess;
    }
    // A closed camera gives the same code; only this line tells the two apart.
    CvLogMessage(function, "Another process has this camera open.");
    return cverrHandleInvalid;
}

Orva_Err CheckCameraCall(const ApiTrace& trace, Orva_Handle handle,
                         std::shared_ptr<CvCamera>& camera, Orva_Err argResult) {
    return CheckCameraCall(trace.Function(), handle, camera, argResult);
}

Orva_Err CheckCameraCall(const char* function, Orva_Handle handle,
                         std::shared_ptr<CvCamera>& camera, Orva_Err argResult) {
    if (Orva_Err e = CheckLoaded()) return e;
    // Set before the later checks, so a non-null camera does not mean success.
    camera = CameraOf(handle);
    if (!camera) return cverrHandleInvalid;
    // A bad argument on a closed camera therefore reports the argument error.
    if (argResult != cverrSuccess) return argResult;
    if (Orva_Err e = CheckOpen(*camera)) return e;
    return CheckExclusive(function, *camera);
}

bool HasMarker(const Orva_Settings* settings) {
    return settings != nullptr && settings->data[Orva_SettingsMarkerWord] == ORVA_SETTINGS_MARKER;
}

std::shared_ptr<CvCamera> CameraOfSettings(const Orva_Settings& settings) {
    // Doesn't test the marker; region calls run HasMarker first.
    return CameraOf(settings.data[Orva_SettingsHandleWord]);
}

}  // namespace CV
