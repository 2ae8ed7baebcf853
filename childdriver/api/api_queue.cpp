// The queueing calls and the abort: frames and settings records go into the
// camera's queue, which the handlers of the streaming camera serve.
#include <mutex>

#include "childdriver/api/api_checks.h"
#include "childdriver/api/api_params.h"
#include "childdriver/api/frame_fill.h"
#include "childdriver/api/frame_queue.h"
#include "childdriver/api/refcon.h"
#include "childdriver/api/settings_preflight.h"

using namespace CV;

namespace {

// Formats a colour-wheel cycle cannot deliver.
bool IsPlainFormat(std::uint32_t f) { return f <= 3; }

// True when applying the record cannot change the shape of the frames
// already queued: the sample width, the colour class, the readout speed and
// the region stay as the camera has them.
bool IsQueueable(const CorvantaFWCamera& camera, const Orva_Settings& settings) {
    const std::uint32_t* w = settings.data;
    const std::uint32_t format = w[cvprmImageFormat];
    if (camera.GetBitDepth() == 8 ? IsSixteenBitFormat(format) : IsEightBitFormat(format)) {
        return false;
    }
    if (camera.GetCCDImageFormat() != 0) {
        if (camera.GetRGBFilterCycleMode() ? IsPlainFormat(format) : Orva_is3Color(format)) {
            return false;
        }
    }
    std::uint32_t speed = 0;
    if (!ReadoutSpeedCode(camera.GetReadoutFrequency(), speed) || w[cvprmReadoutSpeed] != speed) {
        return false;
    }
    return w[cvprmRoiX] == camera.GetROIX() && w[cvprmRoiY] == camera.GetROIY() &&
           w[cvprmRoiWidth] == camera.GetROIWidth() && w[cvprmRoiHeight] == camera.GetROIHeight();
}

// An entry of the queueing call's arguments; the caller adds the record.
Orva_QueueEntry EntryOf(Orva_Handle handle, Orva_AsyncCallback callback, uint32_t cbFlags,
                        void* userPtr, uint32_t userData) {
    Orva_QueueEntry entry;
    entry.camera = handle;
    entry.callback = callback;
    entry.cbFlags = cbFlags;
    entry.userPtr = userPtr;
    entry.userData = userData;
    return entry;
}

// The failure trace of Orva_QueueFrame, which leaves its start and success
// lines out (it runs once per frame).
Orva_Err QueueFrameFailed(Orva_Err code) {
    CvLogErrorEnd("Orva_QueueFrame", code);
    return code;
}

}  // namespace

ORVA_EXPORT Orva_Err Orva_QueueFrame(Orva_Handle handle, Orva_Frame* frame,
                                     Orva_AsyncCallback callback, uint32_t cbFlags, void* userPtr,
                                     uint32_t userData) {
    std::shared_ptr<CvCamera> camera;
    if (Orva_Err e = CheckCameraCall(__func__, handle, camera)) return QueueFrameFailed(e);
    Orva_RefCon* refCon = RefConOf(*camera);
    if (refCon == nullptr) return QueueFrameFailed(cverrNotSupported);

    const Orva_Err result = [&]() -> Orva_Err {
        orva::sys::CheckedLock queue(refCon->queueLock);
        if (frame == nullptr || frame->pBuffer == nullptr) return cverrInvalidParameterValue;
        if (refCon->count >= kQueueCapacity) return cverrQueueFull;
        const CorvantaFWCamera* fw = FwCameraOf(camera);
        if (fw == nullptr) return cverrNotSupported;
        if (frame->bufferSize < DeliveredFrameSize(*fw, *refCon, refCon->lastSettings)) {
            return cverrBufferTooSmall;
        }
        Orva_QueueEntry entry = EntryOf(handle, callback, cbFlags, userPtr, userData);
        entry.frame = frame;
        AppendEntry(*refCon, entry);
        if (camera->DoesSupportExternalBuffers()) camera->AddExternalImageBuffer(frame->pBuffer);
        refCon->abortFlag = false;
        return cverrSuccess;
    }();
    return result == cverrSuccess ? result : QueueFrameFailed(result);
}

ORVA_EXPORT Orva_Err Orva_QueueSettings(Orva_Handle handle, Orva_Settings* settings,
                                        Orva_AsyncCallback callback, uint32_t cbFlags,
                                        void* userPtr, uint32_t userData) {
    ApiTrace trace(__func__);
    std::shared_ptr<CvCamera> camera;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera)) return trace.End(e);
    Orva_RefCon* refCon = RefConOf(*camera);
    if (refCon == nullptr) return trace.End(cverrNotSupported);

    orva::sys::CheckedLock queue(refCon->queueLock);
    if (!HasMarker(settings)) return trace.End(cverrBadSettingsStructure);
    if (refCon->count >= kQueueCapacity) return trace.End(cverrQueueFull);
    const CorvantaFWCamera* fw = FwCameraOf(camera);
    if (fw == nullptr) return trace.End(cverrNotSupported);
    if (!IsQueueable(*fw, *settings)) return trace.End(cverrBadSettingsStructure);

    Orva_QueueEntry entry = EntryOf(handle, callback, cbFlags, userPtr, userData);
    entry.settings = settings;
    entry.isSettings = 1;
    Orva_Err result = cverrSuccess;
    if (refCon->count == 0) {
        // Nothing queued to wait for: applied now, on the caller's thread.
        queue.Unlock();
        result = ApplySettingsEntry(entry);
        CvLogMessage(__func__, "Queue was empty, so settings change applied immediately");
        queue.Lock();
    } else {
        AppendEntry(*refCon, entry);
        CvLogMessage(__func__, "Queued up settings (array size = %d)",
                     static_cast<int>(refCon->count));
    }
    refCon->abortFlag = false;
    queue.Unlock();
    return trace.End(result);
}

ORVA_EXPORT Orva_Err Orva_Abort(Orva_Handle handle) {
    ApiTrace trace(__func__);
    std::shared_ptr<CvCamera> camera;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera)) return trace.End(e);
    Orva_RefCon* refCon = RefConOf(*camera);
    if (refCon == nullptr) return trace.End(cverrNotSupported);

    // Waits for a delivery in progress, unless called from within one (the
    // receive lock is recursive): no frame-done call starts after this.
    orva::sys::CheckedRecursiveLock receive(refCon->receiveLock);
    {
        orva::sys::CheckedLock queue(refCon->queueLock);
        refCon->abortFlag = true;
        ClearQueue(*refCon);
    }
    camera->Abort();  // its status is not examined
    return trace.End(cverrSuccess);
}
