// The FireWire camera: a CvCamera reached through the HAL, with its picture of
// the camera's register map.
//
// The object keeps a copy of its camera's HALCamera record and passes it to
// every HAL camera call. ReadCameraInfo reads the root directory, the
// configuration and status blocks and the versions of the other blocks; the
// getters below answer from those copies and never touch the bus.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "childdriver/camera/cv_camera.h"
#include "childdriver/camera/cv_image_received.h"
#include "childdriver/filters/hal_lock.h"
#include "childdriver/fwcamera/fw_frame_queue.h"
#include "childdriver/fwcamera/fw_stream_format.h"
#include "childdriver/fwcamera/hal_condition_holder.h"
#include "childdriver/fwcamera/camera_info.h"
#include "childdriver/fwcamera/register_map.h"
#include "childdriver/hal/hal.h"
#include "childdriver/image/cv_ex_image.h"
#include "childdriver/image/cv_image_pipeline.h"

namespace CV {

class CorvantaFWCamera : public CvCamera {
public:
    // Camera addresses and values of the register map, under the names the
    // camera layer uses.
    static constexpr std::uint32_t m_registersAddress = regmap::kRegistersAddress;
    static constexpr std::uint32_t m_cameraModelAddress = regmap::kCameraModelAddress;
    static constexpr std::uint32_t m_cameraModelAddressAlt = regmap::kCameraModelAddressAlt;
    static constexpr unsigned m_cameraModelShift = regmap::kCameraModelShift;
    static constexpr std::uint32_t m_asyncWriteAddressLow = regmap::kAsyncWriteAddressLow;
    static constexpr std::uint32_t m_asyncWriteAddressLength = regmap::kAsyncWriteAddressLength;
    static constexpr std::uint32_t m_bulkDataControlOffset = regmap::kBulkDataControlOffset;
    // Payload the camera connects with; the listing connects with none.
    static constexpr std::uint16_t kConnectPayloadBytes = 100;

    // Builds the camera of a listed record. The open flag starts as the
    // record's in-use-elsewhere byte.
    explicit CorvantaFWCamera(const HALCamera& camera);
    // Disconnects a camera still connected, so that no connection outlives
    // its object.
    ~CorvantaFWCamera() override;

    // ---- Open and close -------------------------------------------------------

    // Connects the camera. A camera held by another process is marked open
    // without exclusive access and answers 1.
    CameraStatus OpenCamera() override;
    // Disconnects the camera; a closed camera answers 0 at once.
    CameraStatus CloseCamera() override;
    bool IsCameraOpen() const override { return m_isOpen; }

    // ---- Streaming --------------------------------------------------------------

    bool IsCameraStreaming() const override { return m_streaming.load(); }
    CameraStatus StopStreamingImages() override;

    // ---- Threads and frames (fw_camera_threads.cpp, fw_camera_stream.cpp) ----

    // Starts the stream: bandwidth, a new parameter-set number, the commit,
    // then the transport's stream. The callbacks and the user data stay
    // saved until the next start. 0 at once when streaming already.
    virtual CameraStatus StartStreamingImages(CvImageReceivedCallback imageReceived,
                                              CvExposeDoneCallback exposeDone,
                                              bool externalBuffers, void* userData);
    // One frame: *image receives it (the caller owns it). 21 when the wait
    // ended without an image (Abort), 9 on time-out.
    virtual CameraStatus GetOneImage(CvExImage** image);
    // Wakes a waiting GetOneImage and refuses the next frame start.
    virtual CameraStatus Abort();
    // 17 when not streaming, 22 unless the trigger mode is software (5).
    virtual CameraStatus SoftwareTrigger();
    virtual CameraStatus AddExternalImageBuffer(void*) { return kCamRefused; }
    virtual bool DoesSupportExternalBuffers() const { return false; }
    // Raises the parameter-set number: frames exposed before are discarded.
    CameraStatus IgnoreNextFrame();
    // Stops a running stream for a setting that changes the frame format and
    // notes that the next commit restarts it.
    void TurnOffStreaming();
    void SetStreamingCallback(CvImageReceivedCallback imageReceived, void* userData);
    // A descriptor holds a frame of the current format that the transport did
    // not refuse.
    bool IsFrameValid(const tStFrameInfo* frame) const;
    // The frame format of the current settings.
    StreamFormat CurrentStreamFormat() const;

    // The pipeline the streaming thread runs on every frame.
    CvImagePipeline* GetImagePipeline() { return m_imagePipeline.get(); }

    // ---- Register picture -------------------------------------------------------

    CameraStatus ReadCameraInfo() override;
    // Reads the version quadlet at `address` and then the whole block of that
    // version's length into `block` (replacing it); 0 or the mapped HAL status.
    CameraStatus ReadRegisterSet(std::uint32_t address, regmap::LengthTable table,
                                 std::uint32_t& versionQuadlet, std::vector<std::uint32_t>& block);
    // True when the configuration block's version is at least a.b.
    bool CheckConfigRegVersion(std::uint32_t a, std::uint32_t b) const;
    const regmap::CameraInfo& Info() const { return m_info; }
    const HALCamera& HalCamera() const { return m_halCamera; }

    // ---- Identity -----------------------------------------------------------------

    std::uint32_t GetModel() const override { return m_info.model; }
    std::uint64_t GetUniqueID() const override { return m_info.uniqueId; }
    // Every model class has its own text, binning modes and board type; the
    // base answers as a camera of an unknown model.
    const char* GetCameraModelString() const override;
    virtual void GetSymmetricalBinningModes(std::vector<std::uint32_t>& modes) const;
    virtual std::int32_t GetAnalogBoardType() const;

    virtual std::uint32_t GetFirmwareVersion() const { return m_info.firmwareVersion; }
    virtual std::uint32_t GetFirmwareBuildNumber() const { return m_info.firmwareBuildNumber; }
    virtual std::uint32_t GetHardwareVersion() const { return m_info.hardwareVersion; }
    virtual std::uint32_t GetHardwareProfile() const { return m_info.hardwareProfile; }
    // The 28-byte serial-number text and its terminating zero; the bytes of
    // each quadlet are reversed unless the output is big-endian.
    virtual const char* GetSerialNumberString();
    virtual std::uint32_t GetIntensifierModel() const { return m_info.intensifierModel; }
    virtual std::uint32_t GetStreamingVersion() const { return m_info.streamingVersion; }

    // ---- Sensor ---------------------------------------------------------------------

    virtual std::uint32_t GetCCDWidth() const { return m_info.sensorWidth; }
    virtual std::uint32_t GetCCDHeight() const { return m_info.sensorHeight; }
    virtual std::uint32_t GetCCDModel() const { return m_info.sensorModel; }
    virtual const char* GetCCDModelString() const;
    // 1 monochrome, 2 Bayer colour, 0 no sensor kind.
    virtual std::uint32_t GetCCDImageFormat() const;
    virtual std::uint32_t GetPixelSize() const;
    virtual std::uint32_t GetDistanceBetweenPixels() const { return GetPixelSize(); }
    virtual std::uint32_t GetFullWellCapacity() const;
    virtual std::uint32_t GetMaxBitDepth() const { return m_info.maxBitDepth; }
    // Largest ROI width / height at a binning factor (1, 2, 3, 4 or 8); 0 for others.
    virtual std::uint32_t GetMaxCCDWidthForBinningMode(std::uint32_t binning) const;
    virtual std::uint32_t GetMaxCCDHeightForBinningMode(std::uint32_t binning) const;

    // ---- Limits and defaults of the configuration block ----------------------------------

    virtual std::uint64_t GetMinExposure() const { return m_info.minExposureNs; }
    virtual std::uint64_t GetMaxExposure() const { return m_info.maxExposureNs; }
    virtual std::uint32_t GetExposureResolution() const { return m_info.exposureResolution; }
    virtual std::uint32_t GetGainDefault() const { return m_info.gainDefault; }
    virtual std::uint32_t GetGainMin() const { return m_info.gainMin; }
    virtual std::uint32_t GetGainMax() const { return m_info.gainMax; }
    virtual std::uint32_t GetGainOffsetDefault() const { return m_info.gainOffsetDefault; }
    virtual std::uint32_t GetOffsetDefault() const { return m_info.gainOffsetDefault; }
    virtual std::uint32_t GetOffsetMin() const { return m_info.offsetMin; }
    virtual std::uint32_t GetOffsetMax() const { return m_info.offsetMax; }
    virtual std::uint32_t GetTriggerDelayMin() const { return m_info.triggerDelayMin; }
    virtual std::uint32_t GetTriggerDelayMax() const { return m_info.triggerDelayMax; }
    virtual std::uint32_t GetTriggerDelayResolution() const {
        return m_info.triggerDelayResolution;
    }
    std::uint32_t GetRGBFilterDefaultDelays() const { return m_info.rgbFilterDefaultDelays; }
    std::uint32_t GetEMGainDefaultWithFlip() const;

    // ---- Capabilities -----------------------------------------------------------------

    virtual bool IsCoolerAvailable() const { return m_info.coolerPresent; }
    virtual bool IsRegulatedCoolingAvailable() const;
    virtual bool IsFanControlAvailable() const;
    virtual bool IsHighSensitivityModeAvailable() const;
    virtual bool IsBlackoutModeAvailable() const;
    virtual bool IsShutterCloseDelayAvailable() const;
    virtual bool IsEMGainAvailable() const;
    virtual bool IsDitherControlAvailable() const;
    virtual bool IsHighGainModeAvailable() const;
    virtual bool IsVClockControlAvailable() const;
    virtual bool IsDualChannelSupported() const;
    virtual bool IsDoubleShotSupported() const { return m_info.doubleShotSupported; }
    virtual bool IsTweekingRegisterSupported() const { return m_info.tweakRegistersSupported; }

    // ---- Host window for camera writes ------------------------------------------------

    // Prints the bytes a camera wrote into the host window.
    static void CameraAsyncWriteCallback(const std::uint8_t* bytes, std::uint32_t length);

protected:
    // True while big-endian sample output is selected (control quadlet 1 bit 2
    // clear). The control shadow is empty until the camera is set up.
    bool OutputIsBigEndian() const;

    HALCamera m_halCamera;
    regmap::CameraInfo m_info;
    // Copies of the root directory, the configuration block and the status
    // block as last read, each starting with its version quadlet.
    std::vector<std::uint32_t> m_rootDirectory;
    std::vector<std::uint32_t> m_configuration;
    std::vector<std::uint32_t> m_status;
    // Shadow of the control block; created by the camera set-up.
    std::vector<std::uint32_t> m_controlShadow;
    // Read by the streaming and transport threads.
    std::atomic<bool> m_streaming{false};
    // Set by a setter that stopped streaming; the next commit restarts it.
    bool m_restartStreaming = false;
    bool m_bigEndianImage = false;

    // Locks of the camera (HAL semaphores used as locks).
    HalSemaphoreHolder m_singleGrabLock;
    HalSemaphoreHolder m_settingsLock;
    HalSemaphoreHolder m_allocationLock;
    HalSemaphoreHolder m_frameQueueLock;
    HalSemaphoreHolder m_runLoopLock;

private:
    // Callbacks handed to HAL_CameraConnect, each with the camera as user value.
    static tStFrameInfo* NextFrameBufferCB(void* camera);
    static tStFrameInfo* PeekNewFrameCB(void* camera);
    static void FrameArrivedCB(void* camera);
    static void OverrunCB(void* camera);
    static void CameraRemovedCB(void* camera);

    // Ends the connection this process holds; 0 or the mapped HAL status.
    CameraStatus Disconnect();

    // ---- Threads and frames ----------------------------------------------------

    struct Callbacks {
        CvImageReceivedCallback imageReceived = nullptr;
        CvExposeDoneCallback exposeDone = nullptr;
        void* userData = nullptr;
        // The user data of the expose-done callback: the stream's, also while
        // a single grab has put its own in place for the images.
        void* exposeUserData = nullptr;
    };
    Callbacks SavedCallbacks() const;

    // Starts the expose-done and streaming threads of a newly opened camera.
    CameraStatus StartThreads();
    // Ends both threads of an open camera; the streaming thread is known to
    // have left its loop when this returns.
    void EndThreads();
    CameraStatus StartImageStreamingRunLoop();
    static int StreamingRunLoopThreadProc(void* camera);
    static int ExposeDoneThreadProc(void* camera);
    void PrivateImageStreamingRunLoop();
    void PrivateRunExposeDoneCB();
    // Builds the image of a finished descriptor, runs the pipeline and hands
    // it to the image-received callback.
    void DeliverFrame(FrameSlot& slot);
    void ReportRemoval();

    tStFrameInfo* PrivatePeekNewFrame();
    tStFrameInfo* PrivateGetNewFrame();
    void PrivateFrameArrived();
    void ClearFrameInfoVector();
    // Writes parameter-set number `psn` to the shadow and the camera.
    CameraStatus WritePsn(std::uint32_t psn);
    // Prepares the bus for a stream of the current packet size.
    CameraStatus PrepareStreamBandwidth();
    CameraStatus WriteCommand(std::uint32_t offset);
    static void* GetOneImageCallback(CvImageReceivedCallbackStruct* record);

    std::unique_ptr<CvImagePipeline> m_imagePipeline;
    HalConditionHolder m_singleGrabCondition;
    HalConditionHolder m_exposeDoneCondition;
    std::unique_ptr<CvExImage> m_singleGrabImage;  // guarded by the single-grab lock
    std::atomic<bool> m_imageArrived{false};
    std::atomic<bool> m_runLoop{false};
    std::atomic<bool> m_exposeDoneThreadRun{false};
    std::atomic<bool> m_skipNextFrame{false};
    // The camera-removed report: pending for the streaming thread, and made
    // once per stream.
    std::atomic<bool> m_removalPending{false};
    std::atomic<bool> m_removalReported{false};
    bool m_externalBuffers = false;
    FrameQueue m_frames;  // guarded by the frame-queue lock
    HALThread* m_streamingThread = nullptr;
    HALThread* m_exposeDoneThread = nullptr;
    // Set by each thread as it starts: a close called from one of the
    // application's callbacks must not wait for the thread it runs on.
    std::atomic<std::thread::id> m_streamingThreadId{};
    std::atomic<std::thread::id> m_exposeDoneThreadId{};
    // The saved callbacks: swapped by GetOneImage while the threads read them.
    mutable std::mutex m_callbackMutex;
    Callbacks m_callbacks;

    // Holds the serial-number text.
    std::array<char, 256> m_textBuffer{};
};

}  // namespace CV
