// The queue, grab, streaming, trigger and single-frame calls.
#include "childdriver/api/api_checks.h"
#include "childdriver/api/api_state.h"

using namespace CV;

namespace {

// Loaded; record given (2); marker (3); its camera open (3); region (32).
Orva_Err CheckRegionCall(const Orva_Settings* settings, uint32_t width, uint32_t height) {
    if (Orva_Err e = CheckLoaded()) return e;
    if (settings == nullptr) return cverrInvalidParameterValue;
    if (!HasMarker(settings)) return cverrBadSettingsStructure;
    // These calls take no handle, so the camera comes from the record itself; that is why the
    // marker is tested first.
    const std::shared_ptr<CvCamera> camera = CameraOfSettings(*settings);
    if (!camera || !camera->IsCameraOpen()) return cverrBadSettingsStructure;
    // Tested apart from the next line, which would let a region of 0 by 100 through.
    if (width == 0 || height == 0) return cverrRoiTooSmall;
    // Refused only when both sides are short: 15 by 15 fails, while 8 by 100 passes.
    if (width < 16 && height < 16) return cverrRoiTooSmall;
    return cverrSuccess;
}

// The values are logged as signed numbers, so an x of 0xFFFFFFFF shows as -1.
void LogRegion(const char* function, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    CvLogMessage(function, "X:%d Y:%d Width:%d Height:%d", static_cast<int>(x),
                 static_cast<int>(y), static_cast<int>(width), static_cast<int>(height));
}

}  // namespace

ORVA_EXPORT Orva_Err Orva_AutoExpose(Orva_Settings* settings, uint32_t x, uint32_t y,
                                     uint32_t width, uint32_t height) {
    ApiTrace trace(__func__);
    // Logged ahead of the checks, so a refused region shows in the trace too.
    LogRegion(__func__, x, y, width, height);
    if (Orva_Err e = CheckRegionCall(settings, width, height)) return trace.End(e);
    return trace.End(cverrNotSupported);
}

ORVA_EXPORT Orva_Err Orva_WhiteBalance(Orva_Settings* settings, uint32_t x, uint32_t y,
                                       uint32_t width, uint32_t height) {
    ApiTrace trace(__func__);
    LogRegion(__func__, x, y, width, height);
    // The record is read here before CheckRegionCall has tested it, hence the null guard. The
    // marker is not checked yet either, so the logged format may come from a record that is then
    // refused.
    if (settings != nullptr) {
        CvLogMessage(__func__, "Output image format:%d",
                     static_cast<int>(settings->data[cvprmPostProcessImageFormat]));
    }
    if (Orva_Err e = CheckRegionCall(settings, width, height)) return trace.End(e);
    return trace.End(cverrNotSupported);
}

ORVA_EXPORT Orva_Err Orva_PostProcessSingleFrame(Orva_Handle handle, Orva_Settings* settings,
                                                 Orva_Frame* in, Orva_Frame* out) {
    ApiTrace trace(__func__);
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    // Handle 0 answers cverrInvalidParameterValue, whereas a nonzero handle that names no camera
    // gets as far as the lookup and answers cverrHandleInvalid.
    if (handle == 0) return trace.End(cverrInvalidParameterValue);
    if (in == nullptr || out == nullptr) return trace.End(cverrInvalidParameterValue);
    if (!HasMarker(settings)) return trace.End(cverrBadSettingsStructure);
    const std::shared_ptr<CvCamera> camera = CameraOf(handle);
    if (!camera) return trace.End(cverrHandleInvalid);
    if (Orva_Err e = CheckExclusive(__func__, *camera)) return trace.End(e);
    return trace.End(cverrNotSupported);
}
