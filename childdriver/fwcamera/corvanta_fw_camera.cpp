// Construction, open and close of the FireWire camera, and the callbacks it
// hands to the HAL.
#include "childdriver/fwcamera/corvanta_fw_camera.h"

#include <cstdio>

#include "childdriver/fwcamera/hal_failure.h"

namespace CV {

namespace {

// Connect status of a camera that another process has open.
constexpr HALStatus kHalInUseElsewhere = HAL_ERR_IN_USE;

CorvantaFWCamera& Self(void* camera) { return *static_cast<CorvantaFWCamera*>(camera); }

}  // namespace

CorvantaFWCamera::CorvantaFWCamera(const HALCamera& camera) : m_halCamera(camera) {
    m_isOpen = (camera.inUseElsewhere & 0xFFu) != 0;
}

CorvantaFWCamera::~CorvantaFWCamera() {
    if (m_exclusiveAccess) HAL_CameraDisconnect(&m_halCamera);
    // Even when that failed: the record must not keep a deleted camera.
    RemoveConnectedCamera(this);
}

CameraStatus CorvantaFWCamera::OpenCamera() {
    const HALStatus connected =
        HAL_CameraConnect(&m_halCamera, kConnectPayloadBytes, &NextFrameBufferCB, &PeekNewFrameCB,
                          &FrameArrivedCB, &OverrunCB, &CameraRemovedCB, this);
    if (connected == kHalInUseElsewhere) {
        // Open for the API, which refuses every other call on it.
        m_isOpen = true;
        m_exclusiveAccess = false;
        return kCamRefused;
    }
    if (connected != HAL_OK) return ReportHalFailure(connected);

    const HALStatus registered = HAL_CameraRegisterAsyncWriteCallback(
        &m_halCamera, m_asyncWriteAddressLow, m_asyncWriteAddressLength, &CameraAsyncWriteCallback);
    if (registered != HAL_OK) {
        // Give the connection back: the camera is not open, so no close would.
        HAL_CameraDisconnect(&m_halCamera);
        return ReportHalFailure(registered);
    }

    AddConnectedCamera(this);
    m_isOpen = true;
    m_exclusiveAccess = true;
    // The expose-done and streaming threads of an open camera start here once
    // the camera moves frames.
    return kCamSuccess;
}

CameraStatus CorvantaFWCamera::CloseCamera() {
    if (!m_isOpen) return kCamSuccess;
    if (!m_exclusiveAccess) {
        // Open only because another process holds it: there is no connection
        // (and no thread) of ours to end.
        m_isOpen = false;
        return kCamSuccess;
    }
    // Streaming stops and the camera's threads end here, before the
    // connection goes.
    if (const CameraStatus stopped = StopStreamingImages(); stopped != kCamSuccess) {
        return stopped;
    }
    if (const CameraStatus status = Disconnect(); status != kCamSuccess) return status;
    m_isOpen = false;
    return kCamSuccess;
}

CameraStatus CorvantaFWCamera::Disconnect() {
    const HALStatus status = HAL_CameraDisconnect(&m_halCamera);
    if (status != HAL_OK) return ReportHalFailure(status);
    RemoveConnectedCamera(this);
    m_exclusiveAccess = false;
    return kCamSuccess;
}

CameraStatus CorvantaFWCamera::StopStreamingImages() {
    // Nothing streams until the camera moves frames.
    m_streaming = false;
    return kCamSuccess;
}

// ---- Callbacks of the connection ------------------------------------------------

tStFrameInfo* CorvantaFWCamera::NextFrameBufferCB(void*) {
    // No frame queue yet: the transport has nothing to fill.
    return nullptr;
}

tStFrameInfo* CorvantaFWCamera::PeekNewFrameCB(void*) {
    // No descriptor for a new frame: the transport discards it.
    return nullptr;
}

void CorvantaFWCamera::FrameArrivedCB(void* camera) {
    HAL_CameraStopWaitingForFrame(Self(camera).m_halCamera);
}

void CorvantaFWCamera::OverrunCB(void*) { std::printf("OverrunCB called\n"); }

void CorvantaFWCamera::CameraRemovedCB(void*) {
    // Reported through the image-received callback once streaming sets one.
}

void CorvantaFWCamera::CameraAsyncWriteCallback(const std::uint8_t* bytes, std::uint32_t length) {
    std::printf("CameraAsyncWriteCallback:\n");
    for (std::uint32_t i = 0; i < length; ++i) {
        if (i % 4 == 0) std::printf(" ");
        if (i % 8 == 0) std::printf("   ");
        if (i % 16 == 0) std::printf("\n\t\t");
        std::printf("%02x", bytes[i]);
    }
    std::printf("\n\n");
}

}  // namespace CV
