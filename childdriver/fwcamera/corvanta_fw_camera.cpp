// Construction, open and close of the FireWire camera, and the callbacks it
// hands to the HAL.
#include "childdriver/fwcamera/corvanta_fw_camera.h"

#include <cstdio>
#include <string>

#include "childdriver/hal/hal_failure.h"
#include "platform/debug_output/debug_output.h"

namespace CV {

namespace {

// Connect status of a camera that another process has open.
constexpr HALStatus kHalInUseElsewhere = HAL_ERR_IN_USE;

}  // namespace

CorvantaFWCamera::CorvantaFWCamera(const HALCamera& camera) : m_halCamera(camera) {
    m_isOpen = (camera.inUseElsewhere & 0xFFu) != 0;
}

CorvantaFWCamera::~CorvantaFWCamera() {
    // Streaming stops and both threads end before anything they use goes.
    if (m_exclusiveAccess) CloseCamera();
    WaitForEndingThreads();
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
    m_imagePool->SetKeeping(true);
    return StartThreads();
}

CameraStatus CorvantaFWCamera::CloseCamera() {
    if (!m_isOpen) return kCamSuccess;
    if (!m_exclusiveAccess) {
        // Open only because another process holds it: there is no connection
        // (and no thread) of ours to end.
        m_isOpen = false;
        return kCamSuccess;
    }
    // Streaming stops and the camera's threads end before the connection
    // goes. A stop the camera did not hear (it left the bus) has still ended
    // the stream on this side, so the close goes on.
    EndThreads();
    // A closed camera holds no frame memory: kept images go, and images the
    // application gives back from now on are freed.
    m_imagePool->SetKeeping(false);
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

void CorvantaFWCamera::CameraAsyncWriteCallback(const std::uint8_t* bytes, std::uint32_t length) {
    std::string text = "CameraAsyncWriteCallback:\n";
    char hex[3];
    for (std::uint32_t i = 0; i < length; ++i) {
        if (i % 4 == 0) text += ' ';
        if (i % 8 == 0) text += "   ";
        if (i % 16 == 0) text += "\n\t\t";
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        text += hex;
    }
    text += "\n\n";
    orva::dbgout::Write(text);
}

void CorvantaFWCamera::PrintOutControlRegisters() const {
    std::string text =
        "---\nLength in control registers: " + std::to_string(m_controlShadow.size()) +
        "\nControl registers: ";
    char hex[10];
    for (std::uint32_t i = 0; i < m_controlShadow.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%08x ", ShadowQuadlet(i));
        text += hex;
    }
    text += '\n';
    orva::dbgout::Write(text);
}

}  // namespace CV
