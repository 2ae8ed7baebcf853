/*
 * Turns calls on a HALCamera into fireapi operations on the connection record behind it.
 * ListCameras comes first: its records enter connections_ and known_ through NewConnection, and
 * With later accepts only cameras whose pointer Find meets in known_. mutex_ guards these two
 * containers alone and is released before an operation runs.
 */
#include "childdriver/hal/fireapi_transport.h"

#include <type_traits>

#include "childdriver/hal/fireapi_operations.h"
#include "childdriver/stream/st_frame_info.h"
#include "platform/sys/last_error.h"

namespace hal {

// The HAL's callbacks go to the stream assembler unchanged.
static_assert(std::is_same_v<HAL_FrameCallback, orva::stream::StFrameToFillCallback>);
static_assert(std::is_same_v<HAL_FrameCallback, orva::stream::StNewFrameCallback>);
static_assert(std::is_same_v<HAL_NotifyCallback, orva::stream::StFrameArrivedCallback>);

namespace {

// Evaluating the argument builds the transport first, so it is destroyed after this registration
// object.
const TransportRegistration kRegistration(HAL_TRANSPORT_FIREAPI, TheFireApiTransport());

}  // namespace

FireApiTransport& TheFireApiTransport() {
    static FireApiTransport transport;
    return transport;
}

// A completion thread works on a reference to its record, so it must end before connections_ frees
// the records.
FireApiTransport::~FireApiTransport() {
    for (auto& c : connections_) fireapi::EndCompletionThread(*c);
}

// The unique_ptr keeps a record's address fixed, and that address is its key in known_.
fireapi::FireApiConnection& FireApiTransport::NewConnection() {
    std::lock_guard lock(mutex_);
    auto& c = connections_.emplace_back(std::make_unique<fireapi::FireApiConnection>());
    known_.insert(c.get());
    return *c;
}

// Only the pointer's value is compared, so a null or foreign transportState is refused without
// being dereferenced.
fireapi::FireApiConnection* FireApiTransport::Find(const HALCamera& camera) {
    std::lock_guard lock(mutex_);
    if (known_.count(camera.transportState) == 0) return nullptr;
    return static_cast<fireapi::FireApiConnection*>(camera.transportState);
}

// The record is used after Find has dropped mutex_; this holds because records are not erased
// before the destructor.
template <typename Call>
HALStatus FireApiTransport::With(const HALCamera& camera, Call&& call) {
    fireapi::FireApiConnection* c = Find(camera);
    if (c == nullptr) {
        orva::sys::SetLastError(orva::sys::kErrorInvalidHandle);
        return HAL_ERR_CONNECT;
    }
    return call(*c);
}

HALStatus FireApiTransport::ListCameras(std::uint32_t modelAddress, std::uint32_t altModelAddress,
                                        std::uint32_t maxCount, std::vector<HALCamera>& out) {
    return fireapi::ListCameras(modelAddress, altModelAddress, maxCount,
                                [this]() -> fireapi::FireApiConnection& { return NewConnection(); }, out);
}

void FireApiTransport::Terminate() { C1394Terminate(); }

HALStatus FireApiTransport::Connect(HALCamera& camera, std::uint16_t /*payloadBytes*/,
                                    const ConnectCallbacks& callbacks) {
    return With(camera, [&](fireapi::FireApiConnection& c) { return fireapi::Connect(c, callbacks); });
}

HALStatus FireApiTransport::Disconnect(HALCamera& camera) {
    return With(camera, [](fireapi::FireApiConnection& c) { return fireapi::Disconnect(c); });
}

HALStatus FireApiTransport::WriteData(const HALCamera& camera, std::uint32_t address,
                                      const std::uint32_t* quadlets, std::uint32_t count) {
    return With(camera,
                [&](fireapi::FireApiConnection& c) { return fireapi::WriteData(c, address, quadlets, count); });
}

HALStatus FireApiTransport::ReadData(const HALCamera& camera, std::uint32_t address, std::uint32_t* quadlets,
                                     std::uint32_t count) {
    return With(camera,
                [&](fireapi::FireApiConnection& c) { return fireapi::ReadData(c, address, quadlets, count); });
}

// Queues the requests that ReallocateBandwidth built. StopStreaming frees their buffers, so
// ReallocateBandwidth has to run again before a restart.
HALStatus FireApiTransport::StartStreaming(const HALCamera& camera, std::uint32_t streamControlAddress,
                                           std::uint16_t streamingVersion) {
    return With(camera, [&](fireapi::FireApiConnection& c) {
        return fireapi::StartStreaming(c, streamControlAddress, streamingVersion);
    });
}

HALStatus FireApiTransport::StopStreaming(const HALCamera& camera, std::uint32_t streamControlAddress) {
    return With(camera,
                [&](fireapi::FireApiConnection& c) { return fireapi::StopStreaming(c, streamControlAddress); });
}

// Blocks without a time-out. Holding mutex_ here would also block StopWaitingForFrame, which must
// get through to end the wait. A signal sent before the wait is kept and ends it at once.
HALStatus FireApiTransport::WaitingForFrame(const HALCamera& camera) {
    return With(camera, [](fireapi::FireApiConnection& c) { return fireapi::WaitForFrame(c); });
}

HALStatus FireApiTransport::StopWaitingForFrame(const HALCamera& camera) {
    return With(camera, [](fireapi::FireApiConnection& c) { return fireapi::StopWaitingForFrame(c); });
}

// On a bus slower than S400 this returns HAL_OK and leaves bytes unchanged, so set it beforehand.
HALStatus FireApiTransport::FastestPacketSizeSupported(const HALCamera& camera, std::uint16_t& bytes) {
    return With(camera, [&](fireapi::FireApiConnection& c) { return fireapi::FastestPacketSize(c, bytes); });
}

// Derived from the packet size: 5000 bytes gives 400. A slower bus matches no size and gives 0
// with HAL_ERR_NO_SPEED.
HALStatus FireApiTransport::ConnectionSpeed(const HALCamera& camera, std::uint16_t& megabits) {
    return With(camera, [&](fireapi::FireApiConnection& c) { return fireapi::ConnectionSpeed(c, megabits); });
}

// The camera gets the unrounded slot size, the connection record the one rounded up to quadlets: a
// payload of 1001 gives 1013 and 1016.
HALStatus FireApiTransport::ReallocateBandwidth(HALCamera& camera, std::uint16_t payloadBytes,
                                                std::uint16_t isochTag) {
    return With(camera, [&](fireapi::FireApiConnection& c) {
        return fireapi::PrepareRequests(c, payloadBytes, isochTag, camera.slotBytes);
    });
}

}  // namespace hal
