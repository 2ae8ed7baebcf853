// The two threads of an open FireWire camera: the streaming thread, which
// turns finished frames into images and hands them on, and the expose-done
// thread, which reports every frame start. Both start at open and end at
// close; the run-loop lock tells close that the streaming thread has left its
// loop.

#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/hal/hal_failure.h"
#include "platform/debug_output/debug_output.h"

namespace CV {

namespace {

// Time the close gives each thread to end after it was told to.
constexpr std::uint32_t kThreadEndMillis = 5000;

// Record status of each descriptor status 0 to 4 the transport sets.
constexpr std::uint16_t kRecordStatusOfFrameStatus[] = {
    kFrameGood, kFrameDataLost, kFrameDropped, kFrameOverflow, kFrameTransportStatus4,
};

}  // namespace

void CorvantaFWCamera::WaitForEndingThreads() {
    HAL_ThreadCleanup(m_endingStreamingThread, kThreadEndMillis);
    HAL_ThreadCleanup(m_endingExposeDoneThread, kThreadEndMillis);
    m_endingStreamingThread = nullptr;
    m_endingExposeDoneThread = nullptr;
}

CameraStatus CorvantaFWCamera::StartThreads() {
    WaitForEndingThreads();
    // The close that ended the previous threads signalled the condition to
    // wake its thread; left set, it would make the new thread report an
    // exposure that never happened at the first stream after a reopen.
    HAL_ConditionReset(m_exposeDoneCondition.Get(), 0);
    m_exposeDoneThreadRun = true;
    // Its result is not examined: a camera without it only misses the
    // exposure reports.
    HAL_ThreadCreate(&ExposeDoneThreadProc, this, &m_exposeDoneThread);
    m_runLoop = true;
    return StartImageStreamingRunLoop();
}

CameraStatus CorvantaFWCamera::StartImageStreamingRunLoop() {
    const HALStatus status = HAL_ThreadCreate(&StreamingRunLoopThreadProc, this, &m_streamingThread);
    if (status != HAL_OK) {
        m_streamingThread = nullptr;
        return ReportHalFailure(status);
    }
    return kCamSuccess;
}

void CorvantaFWCamera::EndThreads() {
    // The run-loop lock is taken here and given back by the streaming thread
    // as its last act; taking it a second time waits for that.
    const HALStatus taken = HAL_SemaphoreWait(m_runLoopLock.Get());
    if (taken != HAL_OK) ReportHalFailure(taken);

    m_runLoop = false;
    StopStreamingImages();  // wakes the streaming thread, even when it fails
    {
        orva::sys::CheckedLock lock(m_callbackMutex);
        m_callbacks.exposeDone = nullptr;
    }
    m_exposeDoneThreadRun = false;
    HAL_ConditionSignal(m_exposeDoneCondition.Get(), 0);

    // Called from a callback on one of the threads, the close cannot wait for
    // that thread: it ends when the callback has returned.
    const std::thread::id self = std::this_thread::get_id();
    const bool onStreamingThread = self == m_streamingThreadId.load();
    const bool onExposeDoneThread = self == m_exposeDoneThreadId.load();
    if (m_streamingThread != nullptr && taken == HAL_OK && !onStreamingThread) {
        HAL_CameraStopWaitingForFrame(CallRecord());
        const HALStatus ended = HAL_SemaphoreWait(m_runLoopLock.Get());
        if (ended != HAL_OK) ReportHalFailure(ended);
    }
    if (onStreamingThread) {
        m_endingStreamingThread = m_streamingThread;
    } else {
        HAL_ThreadCleanup(m_streamingThread, kThreadEndMillis);
    }
    if (onExposeDoneThread) {
        m_endingExposeDoneThread = m_exposeDoneThread;
    } else {
        HAL_ThreadCleanup(m_exposeDoneThread, kThreadEndMillis);
    }
    m_streamingThread = nullptr;
    m_exposeDoneThread = nullptr;
    m_streamingThreadId = std::thread::id{};
    m_exposeDoneThreadId = std::thread::id{};
    // On the streaming thread the lock stays taken: the thread gives it back
    // as its last act, once the callback has returned.
    if (taken == HAL_OK && !onStreamingThread) HAL_SemaphoreSignal(m_runLoopLock.Get());
}

int CorvantaFWCamera::StreamingRunLoopThreadProc(void* camera) {
    static_cast<CorvantaFWCamera*>(camera)->PrivateImageStreamingRunLoop();
    return 0;
}

int CorvantaFWCamera::ExposeDoneThreadProc(void* camera) {
    static_cast<CorvantaFWCamera*>(camera)->PrivateRunExposeDoneCB();
    return 0;
}

void CorvantaFWCamera::PrivateImageStreamingRunLoop() {
    m_streamingThreadId = std::this_thread::get_id();
    while (m_runLoop.load()) {
        const HALStatus waited = HAL_CameraWaitingForFrame(CallRecord());
        if (waited != HAL_OK) {
            orva::dbgout::WriteFormatted(
                "PrivateImageStreamingRunLoop() - call to HAL_WaitingForFrame failed with error %d",
                static_cast<int>(waited));
            continue;
        }
        if (m_streaming.load()) DeliverNewestFinished();
        // After the frames that arrived before it: the frame that finished
        // while the one above was delivered is in the queue by the time the
        // unplug is seen, and goes first.
        if (m_removalPending.exchange(false)) {
            if (m_streaming.load()) DeliverNewestFinished();
            ReportRemoval();
        }
    }
    const HALStatus released = HAL_SemaphoreSignal(m_runLoopLock.Get());
    if (released != HAL_OK) {
        orva::dbgout::WriteFormatted(
            "CorvantaFWCamera::PrivateImageStreamingRunLoop() error %d occurred calling "
            "HAL_SemaphoreSignal",
            static_cast<int>(released));
    }
}

void CorvantaFWCamera::DeliverNewestFinished() {
    std::unique_ptr<FrameSlot> slot;
    {
        HalLock lock(m_frameQueueLock);
        if (!lock.Failed()) slot = m_frames.TakeNewestFinished();
    }
    if (!slot) return;
    // An invalid frame is freed without any callback.
    if (IsFrameValid(&slot->info)) DeliverFrame(*slot);
    HalLock lock(m_frameQueueLock);
    if (!lock.Failed()) m_frames.Recycle(std::move(slot));
}

void CorvantaFWCamera::DeliverFrame(FrameSlot& slot) {
    const tStFrameInfo& info = slot.info;
    const std::uint16_t status = kRecordStatusOfFrameStatus[info.status];
    const StreamFormat f = CurrentStreamFormat();
    const Callbacks callbacks = SavedCallbacks();
    // The slot's image holds the frame in its buffer: it is described and
    // handed on without a copy. Whatever is not handed on goes back to the
    // pool with it.
    CvPooledImageHandle image = slot.ReleaseImage();
    if (!image) return;
    CvImageFacts facts;
    facts.width = f.width;
    facts.height = f.height;
    facts.bitDepth = static_cast<std::uint16_t>(f.bitDepth);
    facts.exposure = f.exposureNs;
    facts.gain = f.normalizedGain;
    facts.imageFormat = ImageRecordFormat(f.imageFormat, f.bitDepth);
    facts.cameraImageFormat = static_cast<CvCameraImageFormatEnum>(f.imageFormat);
    facts.colourPattern = static_cast<CvColourPatternEnum>(info.colourPattern);
    facts.rgbFilterStartColour = static_cast<std::uint16_t>(f.rgbFilterStartColour);
    facts.bigEndian = m_bigEndianImage;
    facts.cameraModel = static_cast<std::uint16_t>(GetModel());
    facts.cameraNumber = static_cast<std::uint16_t>(m_halCamera.index);
    facts.symmetricalBinningMode = static_cast<std::uint16_t>(f.binning);
    facts.rtv = f.rtv;
    facts.rollingFrameNumber = static_cast<std::uint16_t>(info.frameNumber);
    facts.errorCode = status;
    facts.camera = FilterCameraPointer(this);
    image->DescribeFrame(info.bufferSize, facts);

    bool ready = true;
    GetImagePipeline().ProcessImage(image.get(), &ready);
    if (!ready || callbacks.imageReceived == nullptr) return;
    CvImageReceivedCallbackStruct record{image.release(), callbacks.userData, status};
    callbacks.imageReceived(&record);
}

void CorvantaFWCamera::ReportRemoval() {
    const Callbacks callbacks = SavedCallbacks();
    if (callbacks.imageReceived == nullptr) return;
    CvImageReceivedCallbackStruct record{nullptr, callbacks.userData, kFrameCameraRemoved};
    callbacks.imageReceived(&record);
}

void CorvantaFWCamera::PrivateRunExposeDoneCB() {
    m_exposeDoneThreadId = std::this_thread::get_id();
    while (m_exposeDoneThreadRun.load()) {
        HAL_ConditionWait(m_exposeDoneCondition.Get(), 0);
        HAL_ConditionReset(m_exposeDoneCondition.Get(), 0);
        const Callbacks callbacks = SavedCallbacks();
        if (m_exposeDoneThreadRun.load() && callbacks.exposeDone != nullptr) {
            callbacks.exposeDone(callbacks.exposeUserData);
        }
    }
}

CorvantaFWCamera::Callbacks CorvantaFWCamera::SavedCallbacks() const {
    orva::sys::CheckedLock lock(m_callbackMutex);
    return m_callbacks;
}

}  // namespace CV
