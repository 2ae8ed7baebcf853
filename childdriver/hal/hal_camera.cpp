// HAL camera calls: the listing, and every other call sent to the transport
// that the record's `transport` word names.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "childdriver/hal/hal.h"
#include "childdriver/hal/hal_transport.h"
#include "platform/sys/last_error.h"

namespace {

namespace sys = orva::sys;

// A connection's packet slot: the payload and 16 bytes more.
constexpr std::uint32_t kSlotOverheadBytes = 16;

// Sends a call to the record's transport. Records of words that name no
// transport do nothing and succeed; a transport that is not built cannot
// have made the record, so such a call fails as an unlisted device.
template <typename Call>
HALStatus Dispatch(std::uint32_t word, Call&& call) {
    if (word >= hal::kTransportCount) return HAL_OK;
    hal::Transport* transport = hal::TransportFor(word);
    if (transport == nullptr) {
        sys::SetLastError(sys::kErrorFileNotFound);
        return HAL_ERR_CONNECT;
    }
    return call(*transport);
}

// A register transfer needs its quadlets whenever it moves any.
bool QuadletsMissing(const void* quadlets, std::uint32_t count) {
    if (quadlets != nullptr || count == 0) return false;
    sys::SetLastError(sys::kErrorInvalidParameter);
    return true;
}

// Asks a connection limit into a local, so that a missing output is never
// written; an output the transport leaves alone stays as it was.
template <typename Query>
HALStatus QueryLimit(std::uint16_t* out, Query&& query) {
    std::uint16_t value = out != nullptr ? *out : 0;
    const HALStatus status = query(value);
    if (out != nullptr) *out = value;
    return status;
}

HALStatus MissingRecord() {
    sys::SetLastError(sys::kErrorInvalidParameter);
    return HAL_ERR_CONNECT;
}

}  // namespace

HALStatus HAL_CameraGetList(HALCamera** list, std::uint32_t modelAddress,
                            std::uint32_t altModelAddress, std::uint32_t maxCount,
                            std::uint32_t* count) {
    if (list == nullptr || count == nullptr) return MissingRecord();
    for (std::uint32_t word = 0; word < hal::kTransportCount; ++word) {
        if (hal::Transport* t = hal::TransportFor(word)) t->PrepareListing();
    }
    // Only the FireAPI transport lists cameras.
    std::vector<HALCamera> found;
    if (hal::Transport* fireApi = hal::TransportFor(HAL_TRANSPORT_FIREAPI)) {
        if (fireApi->ListCameras(modelAddress, altModelAddress, maxCount, found) != HAL_OK) {
            return HAL_ERR_CONNECT;
        }
    }
    const std::size_t n = std::min<std::size_t>(found.size(), maxCount);
    // Always a real block, so that the caller can free what it got.
    auto* records =
        static_cast<HALCamera*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(HALCamera)));
    if (records == nullptr) {
        sys::SetLastError(sys::kErrorNotEnoughMemory);
        return HAL_ERR_CONNECT;
    }
    std::copy_n(found.begin(), n, records);
    *list = records;
    *count = static_cast<std::uint32_t>(n);
    return HAL_OK;
}

HALStatus HAL_CameraConnect(HALCamera* camera, std::uint16_t payloadBytes,
                            HAL_FrameCallback frameToFill, HAL_FrameCallback newFrame,
                            HAL_NotifyCallback frameArrived, HAL_NotifyCallback overrun,
                            HAL_NotifyCallback cameraRemoved, void* user) {
    if (camera == nullptr) return MissingRecord();
    return Dispatch(camera->transport, [&](hal::Transport& t) {
        camera->slotBytes = payloadBytes + kSlotOverheadBytes;
        const hal::ConnectCallbacks callbacks{frameToFill, newFrame,      frameArrived,
                                              overrun,     cameraRemoved, user};
        return t.Connect(*camera, payloadBytes, callbacks);
    });
}

HALStatus HAL_CameraDisconnect(HALCamera* camera) {
    if (camera == nullptr) return MissingRecord();
    return Dispatch(camera->transport, [&](hal::Transport& t) { return t.Disconnect(*camera); });
}

HALStatus HAL_CameraWriteData(HALCamera camera, std::uint32_t address,
                              const std::uint32_t* quadlets, std::uint32_t count) {
    return Dispatch(camera.transport, [&](hal::Transport& t) -> HALStatus {
        if (QuadletsMissing(quadlets, count)) return HAL_ERR_TRANSFER;
        return t.WriteData(camera, address, quadlets, count);
    });
}

HALStatus HAL_CameraReadData(HALCamera camera, std::uint32_t address, std::uint32_t* quadlets,
                             std::uint32_t count) {
    return Dispatch(camera.transport, [&](hal::Transport& t) -> HALStatus {
        if (QuadletsMissing(quadlets, count)) return HAL_ERR_TRANSFER;
        return t.ReadData(camera, address, quadlets, count);
    });
}

HALStatus HAL_CameraStartStreaming(HALCamera camera, std::uint32_t streamControlAddress,
                                   std::uint16_t streamingVersion, void* /*user*/) {
    return Dispatch(camera.transport, [&](hal::Transport& t) {
        return t.StartStreaming(camera, streamControlAddress, streamingVersion);
    });
}

HALStatus HAL_CameraStopStreaming(HALCamera camera, std::uint32_t streamControlAddress) {
    return Dispatch(camera.transport, [&](hal::Transport& t) {
        return t.StopStreaming(camera, streamControlAddress);
    });
}

HALStatus HAL_CameraWaitingForFrame(HALCamera camera) {
    return Dispatch(camera.transport, [&](hal::Transport& t) { return t.WaitingForFrame(camera); });
}

HALStatus HAL_CameraStopWaitingForFrame(HALCamera camera) {
    return Dispatch(camera.transport,
                    [&](hal::Transport& t) { return t.StopWaitingForFrame(camera); });
}

HALStatus HAL_CameraFastestPacketSizeSupported(HALCamera camera, std::uint16_t* bytes) {
    return Dispatch(camera.transport, [&](hal::Transport& t) {
        return QueryLimit(
            bytes, [&](std::uint16_t& v) { return t.FastestPacketSizeSupported(camera, v); });
    });
}

HALStatus HAL_CameraConnectionSpeed(HALCamera camera, std::uint16_t* megabits) {
    return Dispatch(camera.transport, [&](hal::Transport& t) {
        return QueryLimit(megabits, [&](std::uint16_t& v) { return t.ConnectionSpeed(camera, v); });
    });
}

HALStatus HAL_CameraReallocateBandwidth(HALCamera* camera, std::uint16_t payloadBytes,
                                        std::uint16_t isochTag) {
    if (camera == nullptr) return MissingRecord();
    return Dispatch(camera->transport, [&](hal::Transport& t) {
        return t.ReallocateBandwidth(*camera, payloadBytes, isochTag);
    });
}

HALStatus HAL_CameraRegisterAsyncWriteCallback(HALCamera* /*camera*/, std::uint32_t /*hostAddress*/,
                                               std::uint32_t /*quadlets*/,
                                               HAL_AsyncWriteCallback /*callback*/) {
    // Camera writes to the host are never delivered; registering is accepted.
    return HAL_OK;
}
