// The transports behind the HAL's camera calls.
//
// A HALCamera record's `transport` word picks the transport: 0 the
// kernel-driver transport, 1 the FireAPI transport. A transport implements
// Transport and registers itself for its word, typically with a static
// TransportRegistration in its own translation unit:
//
//     hal::Transport& FireApiTransportInstance();   // lives until process end
//     static const hal::TransportRegistration kRegistration(
//         HAL_TRANSPORT_FIREAPI, FireApiTransportInstance());
//
// The HAL then sends it every camera call on records of that word. A call on a
// record of another word returns 0 and does nothing; a call on a record whose
// transport is not built returns HAL_ERR_CONNECT.
#pragma once

#include <cstdint>
#include <vector>

#include "childdriver/hal/hal.h"

namespace hal {

// What HAL_CameraConnect hands on: callbacks 1 to 4 and the user pointer go to
// the stream assembler, callback 5 (camera removed) to the transport.
struct ConnectCallbacks {
    HAL_FrameCallback frameToFill = nullptr;
    HAL_FrameCallback newFrame = nullptr;
    HAL_NotifyCallback frameArrived = nullptr;
    HAL_NotifyCallback overrun = nullptr;
    HAL_NotifyCallback cameraRemoved = nullptr;
    void* user = nullptr;
};

class Transport {
public:
    virtual ~Transport() = default;

    // ---- Housekeeping -----------------------------------------------------

    // Runs at the start of every HAL_CameraGetList, before the listing; its
    // failures are the transport's own business (the host-controller driver
    // installation hooks in here).
    virtual void PrepareListing() {}

    // Lists the transport's cameras: at most maxCount records, in listing
    // order, each with its `transportState` set. Only the FireAPI transport's
    // listing is used by HAL_CameraGetList; any failure makes it return
    // HAL_ERR_CONNECT.
    virtual HALStatus ListCameras(std::uint32_t /*modelAddress*/, std::uint32_t /*altModelAddress*/,
                                  std::uint32_t /*maxCount*/, std::vector<HALCamera>& /*out*/) {
        return HAL_OK;
    }

    // Ends the transport's use of the bus; HAL_Close calls it first,
    // unconditionally (the FireAPI transport terminates FireAPI here).
    virtual void Terminate() {}

    // ---- Camera calls (the HAL has checked the record pointer) ------------

    // The HAL has already set camera.slotBytes to payload + 16.
    virtual HALStatus Connect(HALCamera& camera, std::uint16_t payloadBytes,
                              const ConnectCallbacks& callbacks) = 0;
    virtual HALStatus Disconnect(HALCamera& camera) = 0;
    // quadlets is non-null whenever count is non-zero.
    virtual HALStatus WriteData(const HALCamera& camera, std::uint32_t address,
                                const std::uint32_t* quadlets, std::uint32_t count) = 0;
    virtual HALStatus ReadData(const HALCamera& camera, std::uint32_t address,
                               std::uint32_t* quadlets, std::uint32_t count) = 0;
    virtual HALStatus StartStreaming(const HALCamera& camera, std::uint32_t streamControlAddress,
                                     std::uint16_t streamingVersion) = 0;
    virtual HALStatus StopStreaming(const HALCamera& camera,
                                    std::uint32_t streamControlAddress) = 0;
    virtual HALStatus WaitingForFrame(const HALCamera& camera) = 0;
    virtual HALStatus StopWaitingForFrame(const HALCamera& camera) = 0;
    // A transport without connection limits answers 0 and leaves the output untouched.
    virtual HALStatus FastestPacketSizeSupported(const HALCamera& /*camera*/,
                                                 std::uint16_t& /*bytes*/) {
        return HAL_OK;
    }
    virtual HALStatus ConnectionSpeed(const HALCamera& /*camera*/, std::uint16_t& /*megabits*/) {
        return HAL_OK;
    }
    virtual HALStatus ReallocateBandwidth(HALCamera& camera, std::uint16_t payloadBytes,
                                          std::uint16_t isochTag) = 0;
};

// The words that name a transport.
inline constexpr std::uint32_t kTransportCount = 2;

// Registers transport for a word (0 or 1) and returns the one it replaces; a
// null transport unregisters. The transport must outlive its registration.
// Returns null and registers nothing for other words.
Transport* RegisterTransport(std::uint32_t word, Transport* transport);

// The transport registered for a word, or null.
Transport* TransportFor(std::uint32_t word);

// Registers a transport for the life of the object (static registration).
class TransportRegistration {
public:
    TransportRegistration(std::uint32_t word, Transport& transport) {
        RegisterTransport(word, &transport);
    }
};

// Registers a transport for one scope and restores the previous one (tests).
class ScopedTransport {
public:
    ScopedTransport(std::uint32_t word, Transport* transport)
        : word_(word), previous_(RegisterTransport(word, transport)) {}
    ~ScopedTransport() { RegisterTransport(word_, previous_); }
    ScopedTransport(const ScopedTransport&) = delete;
    ScopedTransport& operator=(const ScopedTransport&) = delete;

private:
    std::uint32_t word_;
    Transport* previous_;
};

}  // namespace hal
