// How an open FireWire camera moves frames: the descriptors it hands to the
// transport's assembler through the connection callbacks, stream start and
// stop, the single grab, abort and the software trigger.

#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/hal/hal_failure.h"
#include "platform/debug_output/debug_output.h"

namespace CV {

namespace {

CorvantaFWCamera& Self(void* camera) { return *static_cast<CorvantaFWCamera*>(camera); }

// Trigger mode in which SoftwareTrigger fires.
constexpr std::uint32_t kSoftwareTriggerMode = 5;
// Descriptor statuses 0 to this one carry a frame; 5 is a refused frame.
constexpr std::uint32_t kLastDeliveredFrameStatus = 4;

// Single-grab time-outs in nanoseconds.
constexpr std::uint64_t kGrabMarginNs = 5'000'000'000;
constexpr std::uint64_t kGrabHalfMarginNs = 2'500'000'000;

}  // namespace

// ---- Frame format ------------------------------------------------------------------

StreamFormat CorvantaFWCamera::CurrentStreamFormat() const {
    StreamFormat f;
    f.width = GetImageWidth();
    f.height = GetImageHeight();
    f.bitDepth = GetBitDepth();
    f.binning = GetSymmetricalBinningMode();
    f.exposureNs = GetExposure();
    f.normalizedGain = GetNormalizedGain();
    f.rgbFilterStartColour = GetRGBFilterStartColour();
    f.imageFormat = GetImageFormat();
    f.rtv = GetRTVMode();
    return f;
}

bool CorvantaFWCamera::IsFrameValid(const tStFrameInfo* frame) const {
    if (frame == nullptr) return false;
    return frame->bufferSize == CurrentStreamFormat().FrameBytes() &&
           frame->status <= kLastDeliveredFrameStatus;
}

// ---- Connection callbacks --------------------------------------------------------------

tStFrameInfo* CorvantaFWCamera::NextFrameBufferCB(void* camera) {
    return Self(camera).PrivateGetNewFrame();
}

tStFrameInfo* CorvantaFWCamera::PeekNewFrameCB(void* camera) {
    return Self(camera).PrivatePeekNewFrame();
}

void CorvantaFWCamera::FrameArrivedCB(void* camera) { Self(camera).PrivateFrameArrived(); }

void CorvantaFWCamera::OverrunCB(void*) { orva::dbgout::Write("OverrunCB called"); }

void CorvantaFWCamera::CameraRemovedCB(void* camera) {
    // Runs on the transport's thread with the connection locked, once for
    // every request queued at the unplug: the application hears it once, on
    // the streaming thread, where it may stop streaming.
    CorvantaFWCamera& self = Self(camera);
    if (self.m_removalReported.exchange(true)) return;
    self.m_removalPending = true;
    HAL_CameraStopWaitingForFrame(self.CallRecord());
}

tStFrameInfo* CorvantaFWCamera::PrivateGetNewFrame() {
    HalLock lock(m_frameQueueLock);
    if (lock.Failed()) return nullptr;
    return m_frames.HandToFill();
}

void CorvantaFWCamera::PrivateFrameArrived() {
    {
        HalLock lock(m_frameQueueLock);
        if (!lock.Failed()) m_frames.MarkFilledFinished();
    }
    HAL_CameraStopWaitingForFrame(CallRecord());
}

tStFrameInfo* CorvantaFWCamera::PrivatePeekNewFrame() {
    if (!m_streaming.load()) {
        m_skipNextFrame = false;
        return nullptr;
    }
    if (m_skipNextFrame.exchange(false)) return nullptr;
    std::unique_ptr<FrameSlot> slot;
    {
        HalLock lock(m_frameQueueLock);
        if (lock.Failed()) return nullptr;
        m_frames.MakeRoomForNewFrame();
        slot = m_frames.NewSlot();
    }
    // The parameter-set number the frame was exposed with, read before the
    // exposure is reported: the exposure-done callback may apply settings
    // at once, and a number read after that commit would make this frame,
    // exposed before it, look stale and be dropped.
    std::uint32_t psn = 0;
    {
        const orva::sys::CheckedLock settings(m_settingsLock);
        psn = GetPSN();
    }
    if (SavedCallbacks().exposeDone != nullptr) HAL_ConditionSignal(m_exposeDoneCondition.Get(), 0);

    const StreamFormat format = CurrentStreamFormat();
    const std::uint64_t bytes = format.FrameBytes();
    {
        HalLock lock(m_allocationLock);
        if (lock.Failed()) return nullptr;
        if (bytes > UINT32_MAX || !slot->TakeImage(*m_imagePool, static_cast<std::uint32_t>(bytes))) {
            orva::dbgout::WriteFormatted(
                "CorvantaFWCamera::PrivatePeekNewFrame - call to malloc with size %d failed",
                static_cast<int>(bytes));
            return nullptr;
        }
    }
    tStFrameInfo& info = slot->info;
    info.bufferSize = static_cast<std::uint32_t>(bytes);
    const bool interlaced = IsInterlaced();
    info.expectedBytes = interlaced ? info.bufferSize / 2 : info.bufferSize;
    info.tag = psn & 0xFFu;
    info.mode = 0;
    info.interlaced = interlaced ? 1 : 0;
    info.lineBytes = format.BytesPerPixel() * format.width;
    info.status = 0;

    HalLock lock(m_frameQueueLock);
    if (lock.Failed()) return nullptr;
    return m_frames.Append(std::move(slot));
}

void CorvantaFWCamera::ClearFrameInfoVector() {
    HalLock lock(m_frameQueueLock);
    if (!lock.Failed()) m_frames.Clear();
}

// ---- Parameter-set number and commands --------------------------------------------------

CameraStatus CorvantaFWCamera::IgnoreNextFrame() { return SetPSN(GetPSN() + 1); }

CameraStatus CorvantaFWCamera::WriteCommand(std::uint32_t offset) {
    const std::uint32_t go = regmap::kCommandGo;
    const HALStatus status =
        HAL_CameraWriteData(CallRecord(), m_info.command.address + offset, &go, 1);
    return status == HAL_OK ? CameraStatus{kCamSuccess} : ReportHalFailure(status);
}

// ---- Stream start and stop -------------------------------------------------------------

CameraStatus CorvantaFWCamera::StartStreamingImages(CvImageReceivedCallback imageReceived,
                                                    CvExposeDoneCallback exposeDone,
                                                    bool externalBuffers, void* userData) {
    if (m_streaming.load()) return kCamSuccess;
    if (const CameraStatus s = ReallocateBandwidth(CalculateRequiredPacketSize(true))) return s;
    // The images of the descriptors in flight, sized for this stream's
    // frames, are there before the first frame starts.
    if (const std::uint64_t bytes = CurrentStreamFormat().FrameBytes(); bytes <= UINT32_MAX) {
        m_imagePool->Prepare(FrameQueue::kSpareSlots, static_cast<std::uint32_t>(bytes));
    }

    HALStatus started = HAL_OK;
    {
        const orva::sys::CheckedLock settings(m_settingsLock);
        if (const CameraStatus s = IgnoreNextFrame()) return s;
        if (const CameraStatus s = WriteCommandGo()) return s;
        {
            orva::sys::CheckedLock callbacksLock(m_callbackMutex);
            m_callbacks = Callbacks{imageReceived, exposeDone, userData, userData};
        }
        m_externalBuffers = externalBuffers;
        m_removalReported = false;
        m_removalPending = false;
        m_skipNextFrame = false;
        m_streaming = true;
    }
    // Outside the settings lock: the transport's thread, once started, takes
    // its connection lock and then the settings lock for every new frame.
    started =
        HAL_CameraStartStreaming(CallRecord(), m_info.stream.address + m_bulkDataControlOffset,
                                 static_cast<std::uint16_t>(GetStreamingVersion()), this);
    if (started == HAL_OK) return kCamSuccess;
    // A failed start leaves nothing running: the transport may have started
    // its thread already, and its stop ends it.
    m_streaming = false;
    HAL_CameraStopStreaming(CallRecord(), m_info.stream.address + m_bulkDataControlOffset);
    ClearFrameInfoVector();
    return ReportHalFailure(started);
}

CameraStatus CorvantaFWCamera::StopStreamingImages() {
    // The transport lets its requests and the frame in progress go even when
    // the camera does not hear the stop: the stream has ended on this side,
    // so the camera's side ends too.
    const HALStatus stopped =
        HAL_CameraStopStreaming(CallRecord(), m_info.stream.address + m_bulkDataControlOffset);
    {
        const orva::sys::CheckedLock settings(m_settingsLock);
        m_streaming = false;
        HAL_CameraStopWaitingForFrame(CallRecord());
        ClearFrameInfoVector();
    }
    return stopped == HAL_OK ? CameraStatus{kCamSuccess} : ReportHalFailure(stopped);
}

void CorvantaFWCamera::TurnOffStreaming() {
    if (m_restartStreaming) return;
    m_restartStreaming = m_streaming.load();
    if (m_restartStreaming) StopStreamingImages();
}

CameraStatus CorvantaFWCamera::RestartStreaming() {
    const Callbacks saved = SavedCallbacks();
    return StartStreamingImages(saved.imageReceived, saved.exposeDone, m_externalBuffers,
                                saved.userData);
}

void CorvantaFWCamera::SetStreamingCallback(CvImageReceivedCallback imageReceived, void* userData) {
    orva::sys::CheckedLock lock(m_callbackMutex);
    m_callbacks.imageReceived = imageReceived;
    m_callbacks.userData = userData;
}

// ---- Single grab, abort, trigger -----------------------------------------------------

void* CorvantaFWCamera::GetOneImageCallback(CvImageReceivedCallbackStruct* record) {
    CorvantaFWCamera& self = Self(record->userData);
    // A removal (no image) ends the grab too, without an image. An image
    // that is not kept goes back to its pool.
    CvImageHandle image(record->image);
    HalLock lock(self.m_singleGrabLock);
    if (lock.Failed() || self.m_imageArrived.load()) return nullptr;  // the image goes
    self.m_singleGrabImage = std::move(image);
    self.m_imageArrived = true;
    const HALStatus signalled = HAL_ConditionSignal(self.m_singleGrabCondition.Get(), 0);
    if (signalled != HAL_OK) {
        orva::dbgout::WriteFormatted(
            "GetOneImageCallback error %d occurred calling HAL_ConditionSignal",
            static_cast<int>(signalled));
    }
    return nullptr;
}

CameraStatus CorvantaFWCamera::GetOneImage(CvExImage** out) {
    if (out == nullptr) return kCamOutOfRange;
    *out = nullptr;
    {
        HalLock lock(m_singleGrabLock);
        if (lock.Failed()) return lock.Status();
        m_singleGrabImage.reset();
    }
    const bool wasStreaming = m_streaming.load();
    const std::uint64_t exposure = GetExposure();
    std::uint64_t timeoutNs = 2 * (exposure + kGrabHalfMarginNs);
    if (GetRGBFilterCycleMode()) {
        timeoutNs = GetRGBFilterBlueExposure() + GetRGBFilterRedExposure() + exposure + kGrabMarginNs;
    } else if (IsInterlaced()) {
        timeoutNs = 3 * exposure + kGrabMarginNs;
    }

    // Armed before the frame can come, so that its signal is not lost.
    m_imageArrived = false;
    HAL_ConditionReset(m_singleGrabCondition.Get(), 0);
    const Callbacks saved = SavedCallbacks();
    if (wasStreaming) {
        SetStreamingCallback(&GetOneImageCallback, this);
    } else {
        const CameraStatus s = StartStreamingImages(&GetOneImageCallback, saved.exposeDone, false, this);
        if (s != kCamSuccess) return s;
        orva::sys::CheckedLock lock(m_callbackMutex);
        m_callbacks.exposeUserData = saved.exposeUserData;
    }
    const HALStatus waited = HAL_ConditionTimedWait(m_singleGrabCondition.Get(), 0, timeoutNs);

    CvImageHandle image;
    {
        HalLock lock(m_singleGrabLock);
        if (!lock.Failed()) image = std::move(m_singleGrabImage);
    }
    CameraStatus restored = kCamSuccess;
    if (wasStreaming) {
        SetStreamingCallback(saved.imageReceived, saved.userData);
    } else {
        restored = StopStreamingImages();
    }
    if (waited != HAL_OK) return ReportHalFailure(waited);
    if (restored != kCamSuccess) return restored;
    if (!m_imageArrived.load() || image == nullptr) return kCamNoImage;
    *out = image.release();
    return kCamSuccess;
}

void CorvantaFWCamera::FreeImage(CvExImage* image) { CvImagePool::Release(image); }

CameraStatus CorvantaFWCamera::Abort() {
    const orva::sys::CheckedLock settings(m_settingsLock);
    const HALStatus signalled = HAL_ConditionSignal(m_singleGrabCondition.Get(), 0);
    m_skipNextFrame = true;
    return signalled == HAL_OK ? CameraStatus{kCamSuccess} : ReportHalFailure(signalled);
}

CameraStatus CorvantaFWCamera::SoftwareTrigger() {
    if (!m_streaming.load()) return kCamTriggerNotStreaming;
    if (GetTriggerMode() != kSoftwareTriggerMode) return kCamTriggerModeNotSoftware;
    m_skipNextFrame = false;
    return WriteCommand(regmap::kCommandSoftwareTriggerOffset);
}

}  // namespace CV
