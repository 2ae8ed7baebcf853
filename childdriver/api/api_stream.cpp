// The queue, grab, streaming and trigger calls.
#include "childdriver/api/api_checks.h"
#include "childdriver/api/api_state.h"

using namespace CV;

ORVA_EXPORT Orva_Err Orva_QueueFrame(Orva_Handle handle, Orva_Frame* frame, Orva_AsyncCallback,
                                     uint32_t, void*, uint32_t) {
    ApiTrace trace(__func__);
    std::shared_ptr<CvCamera> camera;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera)) return trace.End(e);
    if (frame == nullptr) return trace.End(cverrInvalidParameterValue);
    return trace.End(cverrNotSupported);
}

ORVA_EXPORT Orva_Err Orva_QueueSettings(Orva_Handle handle, Orva_Settings* settings,
                                        Orva_AsyncCallback, uint32_t, void*, uint32_t) {
    ApiTrace trace(__func__);
    std::shared_ptr<CvCamera> camera;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera)) return trace.End(e);
    if (!HasMarker(settings)) return trace.End(cverrBadSettingsStructure);
    return trace.End(cverrNotSupported);
}

ORVA_EXPORT Orva_Err Orva_Abort(Orva_Handle handle) {
    ApiTrace trace(__func__);
    std::shared_ptr<CvCamera> camera;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera)) return trace.End(e);
    return trace.End(cverrNotSupported);
}

ORVA_EXPORT Orva_Err Orva_GrabFrame(Orva_Handle handle, Orva_Frame* frame) {
    ApiTrace trace(__func__);
    std::shared_ptr<CvCamera> camera;
    const Orva_Err frameResult = frame ? cverrSuccess : cverrInvalidParameterValue;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera, frameResult)) return trace.End(e);
    return trace.End(cverrNotSupported);
}

ORVA_EXPORT Orva_Err Orva_SetStreaming(Orva_Handle handle, uint32_t) {
    ApiTrace trace(__func__);
    std::shared_ptr<CvCamera> camera;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera)) return trace.End(e);
    return trace.End(cverrNotSupported);
}

ORVA_EXPORT Orva_Err Orva_Trigger(Orva_Handle handle) {
    ApiTrace trace(__func__);
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    const std::shared_ptr<CvCamera> camera = CameraOf(handle);
    if (!camera) return trace.End(cverrHandleInvalid);
    if (Orva_Err e = CheckOpen(*camera)) return trace.End(e);
    if (!camera->IsCameraStreaming()) return trace.End(cverrCameraNotStreaming);
    if (Orva_Err e = CheckExclusive(__func__, *camera)) return trace.End(e);
    return trace.End(cverrNotSupported);
}
