// The abstract camera of the FireWire child driver.
//
// Every camera that the API lists, opens and drives is a CvCamera. This class
// carries what every camera needs apart from its bus (the user reference the
// API keeps its per-open record in, the camera's own image pipeline, the
// Bayer pipeline with its ratio-correction and Bayer filters, the open and
// exclusive-access flags), the process-wide record of the cameras this
// process has open, and the static camera list operations; the FireWire
// camera implements the virtual operations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "childdriver/camera/cv_image_received.h"
#include "childdriver/hal/camera_status.h"
#include "childdriver/image/cv_image_pipeline.h"

namespace CV {

class CvBayerInterpolation;
class CvVantrelRatioCorrection;

class CvCamera;
// The API's camera list; a camera's identifier is its position in it. The
// list owns its cameras: a camera dropped from every list is deleted.
using CameraList = std::vector<std::shared_ptr<CvCamera>>;

class CvCamera {
public:
    // Creates the image pipeline, the ratio-correction filter (output format
    // 0), the Bayer filter (linear, output format 12) and the Bayer pipeline.
    CvCamera();
    virtual ~CvCamera();
    // A camera owns its connection and register copies; copies would share them.
    CvCamera(const CvCamera&) = delete;
    CvCamera& operator=(const CvCamera&) = delete;

    // Open and close.
    virtual CameraStatus OpenCamera() = 0;
    virtual CameraStatus CloseCamera() = 0;
    virtual bool IsCameraOpen() const = 0;

    // Streaming.
    virtual bool IsCameraStreaming() const = 0;
    virtual CameraStatus StopStreamingImages() = 0;
    // Starts the stream: imageReceived gets every finished image on the
    // streaming thread, exposeDone every exposure end on the exposure-done
    // thread, both with userData. A camera that cannot stream refuses.
    virtual CameraStatus StartStreamingImages(CvImageReceivedCallback imageReceived,
                                              CvExposeDoneCallback exposeDone,
                                              bool externalBuffers, void* userData);
    // One frame: *image receives it, to be given back with FreeImage.
    virtual CameraStatus GetOneImage(CvExImage** image);
    // Wakes a waiting GetOneImage and refuses the next frame start.
    virtual CameraStatus Abort();
    virtual CameraStatus SoftwareTrigger();
    virtual CameraStatus AddExternalImageBuffer(void*) { return kCamRefused; }
    virtual bool DoesSupportExternalBuffers() const { return false; }
    // A close made from a callback on one of the camera's own threads cannot
    // wait for that thread: it ends when the callback has returned, and still
    // runs code of this object until then. An owner calls this, never on
    // those threads, before it drops a camera that may have been closed so.
    virtual void WaitForEndingThreads() {}
    // Gives back an image that the streaming thread or GetOneImage handed
    // over; null is ignored.
    virtual void FreeImage(CvExImage* image);

    // Identity.
    virtual std::uint32_t GetModel() const = 0;
    virtual std::uint64_t GetUniqueID() const = 0;
    virtual const char* GetCameraModelString() const = 0;
    // The model code the camera is to be built as; a model class may answer
    // another code than its own.
    virtual std::uint32_t ReturnMasqueradedModel() const { return GetModel(); }

    // Reads the camera's register picture (the camera must be open).
    virtual CameraStatus ReadCameraInfo() = 0;
    // Writes the camera's default state and sets up its image pipeline to
    // the sensor size (the camera must be open).
    virtual CameraStatus SetupCamera() = 0;
    // Commits the changed settings: the camera applies them and frames carry
    // a new parameter-set number.
    virtual CameraStatus UpdateSettingsOnCamera() = 0;

    // Sensor size in pixels; a camera without a sensor picture answers 0.
    virtual std::uint32_t GetCCDWidth() const { return 0; }
    virtual std::uint32_t GetCCDHeight() const { return 0; }

    // Filters the streaming thread runs on every frame.
    CvImagePipeline& GetImagePipeline() { return *m_imagePipeline; }
    // Ratio correction followed by Bayer interpolation, for frames the
    // camera's own filters take (white balance, auto exposure). The API's
    // per-open post-processing borrows the two filters.
    CvImagePipeline* GetBayerPipeline() { return m_bayerPipeline.get(); }
    CvBayerInterpolation* GetBayerFilter() { return m_bayerFilter.get(); }
    CvVantrelRatioCorrection* GetVantrelRatioCorrectionFilter() { return m_ratioCorrection.get(); }
    // Sets the Bayer pipeline up to the sensor size and adds the ratio
    // correction, then the Bayer filter; a pipeline that holds them already
    // is only set up again.
    void SetupBayerPipeline();

    // The user reference: the API keeps its per-open record here. The camera
    // owns it (so it goes with the camera) but never interprets it.
    void* GetRefCon() const {
        std::lock_guard lock(m_refConMutex);
        return m_refCon.get();
    }
    // A share of the user reference: the camera's threads hold one while they
    // work with it, so that a close made meanwhile (from a callback on that
    // very thread, say) does not free it under them.
    std::shared_ptr<void> ShareRefCon() const {
        std::lock_guard lock(m_refConMutex);
        return m_refCon;
    }
    void SetRefCon(std::shared_ptr<void> refCon) {
        std::lock_guard lock(m_refConMutex);
        m_refCon.swap(refCon);
        // The previous record (held in refCon now) goes once the lock is
        // released and its last share is given back.
    }

    // True only while this process holds the camera's connection.
    bool DoWeHaveExclusiveAccess() const { return m_exclusiveAccess; }

    // Driver-wide state and the camera list.
    static CameraStatus Initialize();
    static CameraStatus Shutdown();
    static bool IsInitalized();

    // Appends one new camera object for each camera found: the bus
    // enumeration with the model factory, or the enumerator a test installed.
    static CameraStatus GetCameraList(CameraList& list);
    // Empties the list without closing its cameras.
    static CameraStatus EraseCameraList(CameraList& list);
    // Removes every camera that is not open, keeping the order of the rest.
    static CameraStatus EraseClosedCamerasFromList(CameraList& list);
    // Closes every camera in list order and empties the list.
    static CameraStatus FreeCameraList(CameraList& list);

    // Replaces the bus enumeration of GetCameraList; null restores it (tests).
    using Enumerator = std::function<CameraStatus(CameraList&)>;
    static void SetEnumerator(Enumerator enumerator);

    // The cameras this process has open with their connection, in opening
    // order. Cameras add themselves when they connect and remove themselves
    // when they disconnect.
    static const std::vector<CvCamera*>& ConnectedCameras();
    static std::uint16_t NumOfConnectedCameras();

protected:
    static void AddConnectedCamera(CvCamera* camera);
    static void RemoveConnectedCamera(const CvCamera* camera);

    bool m_isOpen = false;
    bool m_exclusiveAccess = false;

private:
    // The enumerator a test installed, or null.
    static const Enumerator& InstalledEnumerator();

    // In the order they are created.
    std::unique_ptr<CvImagePipeline> m_imagePipeline;
    std::unique_ptr<CvVantrelRatioCorrection> m_ratioCorrection;
    std::unique_ptr<CvBayerInterpolation> m_bayerFilter;
    std::unique_ptr<CvImagePipeline> m_bayerPipeline;
    mutable std::mutex m_refConMutex;
    // Last, so that it goes first: the per-open record borrows the filters.
    std::shared_ptr<void> m_refCon;
};

}  // namespace CV
