// The single grab, streaming on and off, and the software trigger.
#include <mutex>

#include "childdriver/api/api_checks.h"
#include "childdriver/api/api_params.h"
#include "childdriver/api/api_state.h"
#include "childdriver/api/frame_fill.h"
#include "childdriver/api/queue_handlers.h"
#include "childdriver/api/refcon.h"

using namespace CV;

namespace {

// The trigger mode in which the API fires software triggers.
constexpr std::uint32_t kSoftwareTriggerMode = 5;

}  // namespace

// The work runs in three stages: check the caller's buffer under the queue lock, grab without it,
// then post-process and fill. Once the grab has been attempted, every return path gives the image
// back through FreeImage.
ORVA_EXPORT Orva_Err Orva_GrabFrame(Orva_Handle handle, Orva_Frame* frame) {
    ApiTrace trace(__func__);
    std::shared_ptr<CvCamera> camera;
    // A null frame is not refused here. Its result goes into CheckCameraCall, and the uses of
    // frame further down rely on that call returning an error for it.
    const Orva_Err frameResult = frame ? cverrSuccess : cverrInvalidParameterValue;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera, frameResult)) return trace.End(e);
    Orva_RefCon* refCon = RefConOf(*camera);
    const CorvantaFWCamera* fw = FwCameraOf(camera);
    if (refCon == nullptr || fw == nullptr) return trace.End(cverrNotSupported);
    {
        // One hold of the lock covers the queue count and the settings the size is worked out
        // from. It ends with this block, so the grab does not keep the queue locked.
        orva::sys::CheckedLock queue(refCon->queueLock);
        // A synchronous grab does not mix with queued streaming.
        if (refCon->count > 0) return trace.End(cverrBusy);
        if (frame->pBuffer == nullptr) return trace.End(cverrInvalidParameterValue);
        // A buffer of exactly the delivered size passes; one byte less is refused before the
        // camera is asked for an image.
        if (frame->bufferSize < DeliveredFrameSize(*fw, *refCon, refCon->lastSettings)) {
            return trace.End(cverrBufferTooSmall);
        }
    }

    CvExImage* image = nullptr;
    const Orva_Err grabbed = TranslateCameraStatus(camera->GetOneImage(&image));
    // A success status with no image also counts as a failure and is reported as cverrDriverFault;
    // otherwise the camera's own error is kept.
    if (grabbed != cverrSuccess || image == nullptr) {
        camera->FreeImage(image);
        return trace.End(grabbed != cverrSuccess ? grabbed : Orva_Err{cverrDriverFault});
    }
    std::uint32_t formatWord = 0;
    {
        // The format is copied out under the lock, so post-processing and FillFrame use the same
        // value even if the settings change in between.
        orva::sys::CheckedLock queue(refCon->queueLock);
        formatWord = refCon->lastSettings.data[cvprmImageFormat];
    }
    const Orva_Err processed = PostProcessWithSettingsInForce(*refCon, image, formatWord);
    if (processed == cverrSuccess) FillFrame(handle, formatWord, *image, *frame);
    if (processed != cverrSuccess) {
        // The frame record is left as it was: nothing good was grabbed.
        camera->FreeImage(image);
        return trace.End(processed);
    }
    OrvaDebugOutputFrame(__func__, frame);
    camera->FreeImage(image);
    return trace.End(cverrSuccess);
}

// Any nonzero value means on. Asking for the state the camera is already in succeeds without a
// start or stop call.
ORVA_EXPORT Orva_Err Orva_SetStreaming(Orva_Handle handle, uint32_t on) {
    ApiTrace trace(__func__);
    std::shared_ptr<CvCamera> camera;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera)) return trace.End(e);
    // The queue is not touched either way.
    if (on != 0) {
        if (camera->IsCameraStreaming()) {
            CvLogMessage(__func__, "Streaming is already on");
            return trace.End(cverrSuccess);
        }
        // The last argument is a bare pointer, which adds no share in the camera's ownership.
        const Orva_Err result = TranslateCameraStatus(camera->StartStreamingImages(
            &ImageReceived, &ExposeDone, camera->DoesSupportExternalBuffers(), camera.get()));
        if (result != cverrSuccess) return trace.End(result);
        CvLogMessage(__func__, "Streaming is now on");
        return trace.End(cverrSuccess);
    }
    if (!camera->IsCameraStreaming()) {
        CvLogMessage(__func__, "Streaming is already off");
        return trace.End(cverrSuccess);
    }
    // Unlike in Orva_CloseCamera, a failed stop is returned to the caller.
    const Orva_Err result = TranslateCameraStatus(camera->StopStreamingImages());
    if (result != cverrSuccess) return trace.End(result);
    CvLogMessage(__func__, "Streaming is now off");
    return trace.End(cverrSuccess);
}

// The order of the checks decides the error: an open camera that is not streaming gets
// cverrCameraNotStreaming before exclusive access is looked at.
ORVA_EXPORT Orva_Err Orva_Trigger(Orva_Handle handle) {
    ApiTrace trace(__func__);
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    const std::shared_ptr<CvCamera> camera = CameraOf(handle);
    if (!camera) return trace.End(cverrHandleInvalid);
    if (Orva_Err e = CheckOpen(*camera)) return trace.End(e);
    if (!camera->IsCameraStreaming()) return trace.End(cverrCameraNotStreaming);
    if (Orva_Err e = CheckExclusive(__func__, *camera)) return trace.End(e);
    const CorvantaFWCamera* fw = FwCameraOf(camera);
    // The null test comes first, so the mode is read only from a FireWire camera. A camera
    // streaming in mode 0, for example, gets cverrNotSupported.
    if (fw == nullptr || fw->GetTriggerMode() != kSoftwareTriggerMode) {
        return trace.End(cverrNotSupported);
    }
    return trace.End(TranslateCameraStatus(camera->SoftwareTrigger()));
}
