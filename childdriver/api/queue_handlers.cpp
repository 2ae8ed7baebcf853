#include "childdriver/api/queue_handlers.h"

#include <memory>
#include <mutex>

#include "childdriver/api/api_checks.h"
#include "childdriver/api/frame_fill.h"
#include "childdriver/api/frame_queue.h"
#include "childdriver/log/cv_log.h"

namespace CV {
namespace {

constexpr const char* kImageReceived = "ImageReceived";
constexpr const char* kExposeDone = "ExposeDone";

// The per-open record of a camera, held for the handler's run: a close made
// meanwhile (from a callback on this very thread) clears the camera's
// reference but does not free the record under the handler.
struct HeldRecord {
    explicit HeldRecord(const CvCamera& camera)
        : share(camera.ShareRefCon()), refCon(static_cast<Orva_RefCon*>(share.get())) {}
    std::shared_ptr<void> share;
    Orva_RefCon* refCon;
};

// True while the queue is still served: no Orva_Abort since the entries were
// taken, and the record still hangs on the camera (no close).
bool StillServed(const CvCamera& camera, Orva_RefCon& refCon) {
    orva::sys::CheckedLock queue(refCon.queueLock);
    return !refCon.abortFlag && camera.GetRefCon() == &refCon;
}

void ApplyRun(const CvCamera& camera, Orva_RefCon& refCon, const EntryRun& run) {
    for (std::uint32_t i = 0; i < run.count; ++i) {
        if (!StillServed(camera, refCon)) return;
        ApplySettingsEntry(run.entries[i]);
    }
}

// Gives the image back to its camera on every path out of the handler.
class ImageGiveBack {
public:
    ImageGiveBack(CvCamera& camera, CvExImage* image) : camera_(camera), image_(image) {}
    ~ImageGiveBack() { camera_.FreeImage(image_); }
    ImageGiveBack(const ImageGiveBack&) = delete;
    ImageGiveBack& operator=(const ImageGiveBack&) = delete;

private:
    CvCamera& camera_;
    CvExImage* image_;
};

void FrameDoneCall(const CvCamera& camera, Orva_RefCon& refCon, const Orva_QueueEntry& entry) {
    if ((entry.cbFlags & kCallbackWhenDone) == 0) {
        CvLogMessage(kImageReceived,
                     "Not calling framedone callback the user doesn't want framedone callbacks");
    } else if (!StillServed(camera, refCon)) {
        CvLogMessage(kImageReceived, "Not calling framedone callback because Orva_Abort was called");
    } else if (entry.callback == nullptr) {
        CvLogMessage(kImageReceived, "Not calling framedone callback because the callback in null");
    } else {
        OrvaDebugOutputFrame(kImageReceived, entry.frame);
        entry.callback(entry.userPtr, entry.userData, entry.frame->errorCode, kFrameDoneCall);
    }
}

}  // namespace

void* ImageReceived(CvImageReceivedCallbackStruct* record) {
    ApiTrace trace(kImageReceived);
    auto& camera = *static_cast<CvCamera*>(record->userData);
    CvExImage* const image = record->image;
    const std::uint16_t status = record->status;
    const ImageGiveBack giveBack(camera, image);

    const HeldRecord held(camera);
    if (held.refCon == nullptr) {
        trace.End(cverrInvalidParameterValue);
        return nullptr;
    }
    Orva_RefCon& refCon = *held.refCon;
    orva::sys::CheckedRecursiveLock receive(refCon.receiveLock);

    EntryRun before;  // settings entries that reached the head
    EntryRun after;   // settings entries right behind the frame
    Orva_QueueEntry frame;
    bool haveFrame = false;
    bool exposeCall = false;
    std::uint32_t formatWord = 0;
    Orva_Err processed = cverrSuccess;
    {
        orva::sys::CheckedLock queue(refCon.queueLock);
        // Closed while this image waited: the image is dropped.
        if (camera.GetRefCon() != &refCon) {
            trace.End(cverrSuccess);
            return nullptr;
        }
        TakeSettingsRun(refCon, 0, before);
        if (refCon.count > 0) {
            Orva_QueueEntry& head = refCon.queue[0];
            if ((head.cbFlags & kCallbackWhenExposed) != 0 && head.exposeDoneCalled == 0) {
                CvLogMessage(kImageReceived,
                             "Received a frame but the expose done callback wasn't called.  "
                             "Calling it now before returning the frame.");
                if (refCon.abortFlag) {
                    CvLogMessage(kImageReceived,
                                 "Not calling expose done callback because Orva_Abort was called");
                } else if (head.callback == nullptr) {
                    CvLogMessage(kImageReceived,
                                 "Not calling expose done callback because it is null");
                } else {
                    head.exposeDoneCalled = 1;
                    exposeCall = true;
                }
            }
            frame = RemoveEntry(refCon, 0);
            haveFrame = true;
            TakeSettingsRun(refCon, 0, after);
            formatWord = refCon.lastSettings.data[cvprmImageFormat];
        }
    }
    // The entry is out of the queue and the image is this handler's: the
    // rest needs no queue lock. (The receive lock keeps an abort or a close
    // waiting until the frame record is done with.)
    if (haveFrame) {
        if (status == kFrameCameraRemoved) {
            frame.frame->errorCode = cverrCameraUnplugged;
        } else {
            processed = PostProcessWithSettingsInForce(refCon, image, formatWord);
        }
    }
    // Settings that stood at the head go before the frame. (The handlers
    // take every settings entry behind the frame they serve, so none stays
    // at the head; served anyway rather than dropped.)
    ApplyRun(camera, refCon, before);
    // The late exposure-done call comes before the frame is filled in.
    if (exposeCall && StillServed(camera, refCon)) {
        frame.callback(frame.userPtr, frame.userData, cverrSuccess, kExposeDoneCall);
    }
    if (haveFrame && image != nullptr) {
        FillFrame(frame.camera, formatWord, *image, *frame.frame);
        // A frame whose post-processing failed is not delivered as good: it
        // carries the failure and no image.
        if (processed != cverrSuccess) {
            frame.frame->errorCode = processed;
            frame.frame->size = 0;
        }
    }
    if (haveFrame) FrameDoneCall(camera, refCon, frame);
    ApplyRun(camera, refCon, after);
    trace.End(cverrSuccess);
    return nullptr;
}

void* ExposeDone(void* cameraObject) {
    ApiTrace trace(kExposeDone);
    const auto& camera = *static_cast<const CvCamera*>(cameraObject);
    const HeldRecord held(camera);
    if (held.refCon == nullptr) {
        trace.End(cverrInvalidParameterValue);
        return nullptr;
    }
    Orva_RefCon& refCon = *held.refCon;

    Orva_QueueEntry call;
    bool makeCall = false;
    EntryRun settings;
    {
        orva::sys::CheckedLock queue(refCon.queueLock);
        if (refCon.count == 0) {
            CvLogMessage(kExposeDone, "Not calling expose done callback because the queue is empty");
        } else if (Orva_QueueEntry& head = refCon.queue[0]; head.isSettings == 0) {
            if ((head.cbFlags & kCallbackWhenExposed) != 0) {
                if (refCon.abortFlag) {
                    CvLogMessage(kExposeDone,
                                 "Not calling expose done callback because Orva_Abort was called");
                } else if (head.exposeDoneCalled != 0) {
                    CvLogMessage(kExposeDone,
                                 "Not calling expose done callback  for frame %d because it's "
                                 "already been called for this frame",
                                 static_cast<int>(head.userData));
                } else if (head.callback == nullptr) {
                    CvLogMessage(kExposeDone, "Not calling expose done callback because it is null");
                } else {
                    head.exposeDoneCalled = 1;
                    call = head;
                    makeCall = true;
                }
            }
            // The frame is exposed: the settings queued behind it may go now,
            // unless a send is reprogramming the camera (they then stay
            // queued, and the frame's delivery applies them).
            if (!refCon.abortFlag && !refCon.settingsSent) {
                TakeSettingsRun(refCon, 1, settings);
            }
        }
    }
    if (makeCall) {
        call.callback(call.userPtr, call.userData, cverrSuccess, kExposeDoneCall);
        CvLogMessage(kExposeDone, "Called expose done callback for frame number %d",
                     static_cast<int>(call.userData));
    }
    ApplyRun(camera, refCon, settings);
    trace.End(cverrSuccess);
    return nullptr;
}

}  // namespace CV
