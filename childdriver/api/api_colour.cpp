// The colour and exposure calls: region-based auto exposure and white
// balance, single-frame post-processing, and the Bayer converters for
// applications that convert raw frames themselves.
#include <cstring>
#include <mutex>

#include "childdriver/api/api_checks.h"
#include "childdriver/api/api_state.h"
#include "childdriver/api/frame_buffers.h"
#include "childdriver/api/post_processing.h"
#include "childdriver/api/refcon.h"
#include "childdriver/filters/cv_filter_camera.h"
#include "childdriver/fwcamera/corvanta_fw_camera.h"

using namespace CV;

namespace {

// Loaded; record given (2); marker (3); its camera open (3); region (32).
Orva_Err CheckRegionCall(const Orva_Settings* settings, uint32_t width, uint32_t height) {
    if (Orva_Err e = CheckLoaded()) return e;
    if (settings == nullptr) return cverrInvalidParameterValue;
    if (!HasMarker(settings)) return cverrBadSettingsStructure;
    const std::shared_ptr<CvCamera> camera = CameraOfSettings(*settings);
    if (!camera || !camera->IsCameraOpen()) return cverrBadSettingsStructure;
    if (width == 0 || height == 0) return cverrRoiTooSmall;
    if (width < 16 && height < 16) return cverrRoiTooSmall;
    return cverrSuccess;
}

void LogRegion(const char* function, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    CvLogMessage(function, "X:%d Y:%d Width:%d Height:%d", static_cast<int>(x),
                 static_cast<int>(y), static_cast<int>(width), static_cast<int>(height));
}

// What the region calls work on: the record's camera as the filters see it
// and its per-open record.
struct RegionTarget {
    std::shared_ptr<CvCamera> camera;
    CorvantaFWCamera* fw = nullptr;
    Orva_RefCon* refCon = nullptr;
};

// cverrNotSupported for a camera that is not a FireWire camera opened
// through the API.
Orva_Err TargetOf(const Orva_Settings& settings, RegionTarget& target) {
    target.camera = CameraOfSettings(settings);
    target.fw = dynamic_cast<CorvantaFWCamera*>(target.camera.get());
    target.refCon = target.camera ? RefConOf(*target.camera) : nullptr;
    return target.fw != nullptr && target.refCon != nullptr ? cverrSuccess : cverrNotSupported;
}

void LogExposures(const char* function, const CorvantaFWCamera& camera) {
    CvLogMessage(function, "New red exposure: %l ns", camera.GetRGBFilterRedExposure());
    CvLogMessage(function, "New green exposure: %l ns", camera.GetExposure());
    CvLogMessage(function, "New blue exposure: %l ns", camera.GetRGBFilterBlueExposure());
}

// The formats post-processing copies instead of processing: raw and monochrome.
bool IsCopiedFormat(uint32_t format) { return format <= cvfmtMono16; }

// True when the frame record's buffer holds the frame it describes.
bool HoldsItsFrame(const Orva_Frame& frame) {
    if (frame.pBuffer == nullptr) return frame.size == 0;
    const uint32_t needed = Orva_CalcImageSize(frame.format, frame.width, frame.height);
    return needed != 0 && frame.size >= needed;
}

// Post-processing of a raw or monochrome frame: a copy of its pixels and
// the fields that describe them.
Orva_Err CopyFrame(const Orva_Frame& in, Orva_Frame& out) {
    if (in.pBuffer == nullptr && in.size != 0) return cverrInvalidParameterValue;
    if (in.size != 0) {
        if (out.pBuffer == nullptr) return cverrInvalidParameterValue;
        if (out.bufferSize < in.size) return cverrBufferTooSmall;
        std::memmove(out.pBuffer, in.pBuffer, in.size);
    }
    out.format = in.format;
    out.width = in.width;
    out.height = in.height;
    out.size = in.size;
    out.bitDepth = in.bitDepth;
    out.frameNumber = in.frameNumber;
    out.bayerPattern = in.bayerPattern;
    out.errorCode = in.errorCode;
    out.timeStamp = in.timeStamp;
    return cverrSuccess;
}

// The per-open record of the camera a frame names, or null.
Orva_RefCon* RefConOfFrame(const Orva_Frame& frame) {
    const std::shared_ptr<CvCamera> camera = CameraOf(frame.cameraHandle);
    return camera ? RefConOf(*camera) : nullptr;
}

// Bit depth from the input, geometry and format from what the filters left
// in the output record, and the size of that.
void DescribeOutput(const Orva_Frame& in, const CvOutImageBufferStruct& written, Orva_Frame& out) {
    out.bitDepth = in.bitDepth;
    out.width = written.width;
    out.height = written.height;
    out.format = written.imageFormat;
    out.size = Orva_CalcImageSize(out.format, out.width, out.height);
}

}  // namespace

ORVA_EXPORT Orva_Err Orva_AutoExpose(Orva_Settings* settings, uint32_t x, uint32_t y,
                                     uint32_t width, uint32_t height) {
    ApiTrace trace(__func__);
    LogRegion(__func__, x, y, width, height);
    if (Orva_Err e = CheckRegionCall(settings, width, height)) return trace.End(e);
    RegionTarget target;
    if (Orva_Err e = TargetOf(*settings, target)) return trace.End(e);
    CorvantaFWCamera& camera = *target.fw;

    // Its status is not examined: whatever exposure the search left is taken.
    target.refCon->autoExposure->CalculateExposure(x, y, width, height, &camera);
    if (Orva_Err e = Orva_SetParam64(settings, cvprm64Exposure, camera.GetExposure())) {
        return trace.End(e);
    }
    Orva_SetParam64(settings, cvprm64ExposureRed, camera.GetRGBFilterRedExposure());
    Orva_SetParam64(settings, cvprm64ExposureBlue, camera.GetRGBFilterBlueExposure());
    Orva_SendSettingsToCam(settings->data[Orva_SettingsHandleWord], settings);
    LogExposures(__func__, camera);
    return trace.End(cverrSuccess);
}

ORVA_EXPORT Orva_Err Orva_WhiteBalance(Orva_Settings* settings, uint32_t x, uint32_t y,
                                       uint32_t width, uint32_t height) {
    ApiTrace trace(__func__);
    LogRegion(__func__, x, y, width, height);
    if (settings != nullptr) {
        CvLogMessage(__func__, "Output image format:%d",
                     static_cast<int>(settings->data[cvprmPostProcessImageFormat]));
    }
    if (Orva_Err e = CheckRegionCall(settings, width, height)) return trace.End(e);
    if (!Orva_isColor(settings->data[cvprmPostProcessImageFormat])) {
        CvLogMessage(__func__,
                     "Post processing image format is not colour so returning success without "
                     "white balancing");
        return trace.End(cverrSuccess);
    }
    RegionTarget target;
    if (Orva_Err e = TargetOf(*settings, target)) return trace.End(e);
    CorvantaFWCamera& camera = *target.fw;
    const CvAutoWhiteBalance& balance = *target.refCon->whiteBalance;

    const CameraStatus measured =
        target.refCon->whiteBalance->Preprocess(x, y, width, height, &camera);
    if (Orva_Err e = TranslateCameraStatus(measured)) return trace.End(e);
    const uint32_t red = GainWordOfScale(balance.GetRedScale());
    const uint32_t green = GainWordOfScale(balance.GetGreenScale());
    const uint32_t blue = GainWordOfScale(balance.GetBlueScale());
    for (const auto& [key, gain] : {std::pair{cvprmPostProcessGainRed, red},
                                   std::pair{cvprmPostProcessGainGreen, green},
                                   std::pair{cvprmPostProcessGainBlue, blue}}) {
        if (Orva_Err e = Orva_SetParam(settings, key, gain)) return trace.End(e);
    }
    CvLogMessage(__func__, "New red gain: %d", static_cast<int>(red));
    CvLogMessage(__func__, "New green gain: %d", static_cast<int>(green));
    CvLogMessage(__func__, "New blue gain: %d", static_cast<int>(blue));

    // A filter-wheel camera balances with its colour exposures too.
    if (camera.IsRGBFilterSupported()) {
        for (const auto& [key, ns] : {std::pair{cvprm64ExposureRed, camera.GetRGBFilterRedExposure()},
                                     std::pair{cvprm64Exposure, camera.GetExposure()},
                                     std::pair{cvprm64ExposureBlue, camera.GetRGBFilterBlueExposure()}}) {
            if (Orva_Err e = Orva_SetParam64(settings, key, ns)) return trace.End(e);
        }
        LogExposures(__func__, camera);
    }
    Orva_SendSettingsToCam(settings->data[Orva_SettingsHandleWord], settings);
    return trace.End(cverrSuccess);
}

ORVA_EXPORT Orva_Err Orva_PostProcessSingleFrame(Orva_Handle handle, Orva_Settings* settings,
                                                 Orva_Frame* in, Orva_Frame* out) {
    ApiTrace trace(__func__);
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    if (handle == 0) return trace.End(cverrInvalidParameterValue);
    if (in == nullptr || out == nullptr) return trace.End(cverrInvalidParameterValue);
    if (!HasMarker(settings)) return trace.End(cverrBadSettingsStructure);
    const std::shared_ptr<CvCamera> camera = CameraOf(handle);
    if (!camera) return trace.End(cverrHandleInvalid);
    if (Orva_Err e = CheckExclusive(__func__, *camera)) return trace.End(e);

    if (IsCopiedFormat(in->format)) return trace.End(CopyFrame(*in, *out));

    uint32_t format = 0;
    if (Orva_Err e = Orva_GetParam(settings, cvprmPostProcessImageFormat, &format)) {
        return trace.End(e);
    }
    if (Orva_CalcImageSize(format, in->width, in->height) == 0) {
        return trace.End(cverrInvalidParameterValue);
    }
    // The frame's own camera, whatever camera the handle names.
    Orva_RefCon* refCon = RefConOfFrame(*in);
    if (refCon == nullptr || !HoldsItsFrame(*in)) return trace.End(cverrInvalidParameterValue);

    CvInImageBufferStruct inRecord;
    FillInBufferFromFrame(*in, inRecord);
    CvOutImageBufferStruct outRecord;
    FillOutBufferFromFrame(*out, format, outRecord);
    // The camera's streaming thread may be post-processing a delivered frame
    // with the same pipeline.
    orva::sys::CheckedLock send(refCon->sendLock);
    CvImagePipeline& pipeline = *refCon->postProcessing;
    pipeline.SetOutputFormat(format);
    std::uint16_t algorithm = 0;
    // Word 0 and words above 4 name no algorithm.
    if (!BayerAlgorithmOfWord(settings->data[cvprmPostProcessBayerAlgorithm], algorithm)) {
        return trace.End(cverrInvalidParameterValue);
    }
    if (Orva_Err e = TranslateFilterStatus(refCon->bayer->SetAlgorithm(algorithm))) {
        return trace.End(e);
    }
    bool ready = false;
    if (Orva_Err e = TranslateFilterStatus(pipeline.ProcessImage(&inRecord, &outRecord, &ready))) {
        return trace.End(e);
    }
    DescribeOutput(*in, outRecord, *out);
    OrvaDebugOutputFrame(__func__, out);
    return trace.End(cverrSuccess);
}

ORVA_EXPORT Orva_Err Orva_BayerToRgb(uint32_t algorithm, Orva_Frame* in, Orva_Frame* out) {
    // The result is the size of the converted frame in bytes, 0 when nothing
    // was converted.
    if (in == nullptr || out == nullptr) return 0;
    Orva_RefCon* refCon = RefConOfFrame(*in);
    if (refCon == nullptr || refCon->bayer == nullptr) return 0;
    // The filter is the one the camera's post-processing runs.
    orva::sys::CheckedLock send(refCon->sendLock);
    CvBayerInterpolation& bayer = *refCon->bayer;

    CvInImageBufferStruct inRecord;
    FillInBufferFromFrame(*in, inRecord);
    const uint32_t format = out->format & 0xFFFFu;
    CvOutImageBufferStruct outRecord;
    FillOutBufferFromFrame(*out, format, outRecord);
    // Stays with the camera's post-processing.
    bayer.SetOutputFormat(format);
    if (algorithm == 0) return 0;
    std::uint16_t selected = 0;
    const bool converts = BayerAlgorithmOfWord(algorithm, selected) && bayer.SetAlgorithm(selected) == kFilterWrote;
    if (converts && bayer.Process(&inRecord, &outRecord) != kFilterWrote) {
        // Nothing usable was written: the output frame keeps its description.
        return 0;
    }
    out->bitDepth = in->bitDepth;
    out->width = outRecord.width;
    out->height = outRecord.height;
    out->size = Orva_CalcImageSize(out->format, out->width, out->height);
    return converts ? out->size : 0;
}

ORVA_EXPORT Orva_Err Orva_BayerZoomVert(uint32_t factor, Orva_Frame* in, Orva_Frame* out) {
    constexpr uint32_t kZoomFactor = 2;
    if ((factor & 0xFFu) != kZoomFactor) return cverrNotSupported;
    return CvVantrelRatioCorrection::BayerZoomVertical(in, out);
}
