// The per-open record of an open camera: it lives from a successful
// Orva_OpenCamera to Orva_CloseCamera, hung on the camera as its user
// reference. It carries the frame and settings queue, the locks that guard
// it, the post-processing filters and the last settings.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "childdriver/camera/cv_camera.h"
#include "childdriver/filters/cv_auto_exposure.h"
#include "childdriver/filters/cv_auto_white_balance.h"
#include "childdriver/filters/cv_bayer_interpolation.h"
#include "childdriver/filters/cv_rgb_filter_wheel.h"
#include "childdriver/filters/cv_vantrel_ratio_correction.h"
#include "childdriver/image/cv_image_pipeline.h"
#include "childdriver/orva_api.h"
#include "platform/sys/checked_mutex.h"

namespace CV {

// One queued frame or settings record. Entries are held by value in the
// queue's fixed array, so queueing allocates nothing.
struct Orva_QueueEntry {
    Orva_Handle camera = 0;
    Orva_Frame* frame = nullptr;        // frame entries
    Orva_Settings* settings = nullptr;  // settings entries
    Orva_AsyncCallback callback = nullptr;
    // Bit 0: call back when the frame is done or the settings applied;
    // bit 1: call back when the exposure is done.
    std::uint32_t cbFlags = 0;
    void* userPtr = nullptr;
    std::uint32_t userData = 0;
    std::uint16_t isSettings = 0;
    std::uint8_t exposeDoneCalled = 0;
};

inline constexpr std::uint32_t kQueueCapacity = 100;

struct Orva_RefCon {
    // Post-processing of delivered frames: ratio correction, Bayer
    // interpolation, white balance, in this order.
    std::unique_ptr<CvImagePipeline> postProcessing;
    // Sits in the camera's own image pipeline from open to close.
    std::unique_ptr<CvRGBFilterWheel> filterWheel;
    // The camera's filters; the record only borrows them.
    CvVantrelRatioCorrection* ratioCorrection = nullptr;
    CvBayerInterpolation* bayer = nullptr;
    std::unique_ptr<CvAutoWhiteBalance> whiteBalance;
    std::unique_ptr<CvAutoExposure> autoExposure;

    // Keeps the image-received handler, Orva_Abort and the close apart.
    // Recursive: a frame-done callback, which runs while the handler holds
    // it, may abort or close.
    orva::sys::CheckedRecursiveMutex receiveLock;
    // One settings send at a time; also keeps the post-processing filters
    // still while a delivered or grabbed frame runs through them (a send
    // reconfigures them). Taken before the queue lock, after the receive lock.
    orva::sys::CheckedMutex sendLock ACQUIRED_AFTER(receiveLock);
    // Guards the queue, the entry count, the abort flag and the settings
    // copy; every holder keeps it briefly (a send holds it only to read and
    // replace the copy), so the handlers never wait for a camera being
    // reprogrammed.
    mutable orva::sys::CheckedMutex queueLock ACQUIRED_AFTER(sendLock);
    // Set by Orva_Abort, cleared by the next successful queueing call.
    bool abortFlag GUARDED_BY(queueLock) = false;
    // Index 0 is the head (oldest entry).
    std::array<Orva_QueueEntry, kQueueCapacity> queue GUARDED_BY(queueLock){};
    std::uint32_t count GUARDED_BY(queueLock) = 0;

    // Copy of the last settings record read from or applied to the camera.
    Orva_Settings lastSettings GUARDED_BY(queueLock){};
    // True while Orva_SendSettingsToCam runs; the exposure-done handler
    // applies no queued settings meanwhile.
    std::atomic<bool> settingsSent{false};
    // Post-processing of delivered frames switched on. Written by the
    // settings calls, read by the image-received handler.
    std::atomic<bool> doPostProcessing{false};
};

// A copy of the record's last settings, read under its queue lock.
inline Orva_Settings LastSettingsOf(const Orva_RefCon& refCon) EXCLUDES(refCon.queueLock) {
    orva::sys::CheckedLock queue(refCon.queueLock);
    return refCon.lastSettings;
}

// The per-open record of camera, or null when it is not open through the API.
inline Orva_RefCon* RefConOf(const CvCamera& camera) {
    return static_cast<Orva_RefCon*>(camera.GetRefCon());
}

// A new per-open record for camera: the post-processing pipeline set up to
// the sensor size with the camera's ratio-correction and Bayer filters and a
// white-balance filter of its own, the auto-exposure object, and a filter
// wheel (output format 6) that joins the camera's own image pipeline.
std::shared_ptr<Orva_RefCon> MakeRefCon(CvCamera& camera);

// Takes the filter wheel of record (a per-open record detached from camera)
// out of the camera's image pipeline. The camera's streaming thread must not
// be running the pipeline (the camera is closed, or this runs on that thread
// between frames).
void ReleaseRefCon(CvCamera& camera, const std::shared_ptr<void>& record);

}  // namespace CV
