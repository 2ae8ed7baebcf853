// Transport 1 of the HAL: the maker's cameras reached through FireAPI.
//
// The transport owns every connection record its listings made; they stay
// until the process ends, so records copied into camera objects stay valid.
// A HALCamera whose transportState is not one of them is refused with
// HAL_ERR_CONNECT.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <set>

#include "childdriver/hal/fireapi_connection.h"
#include "childdriver/hal/hal_transport.h"

namespace hal {

class FireApiTransport final : public Transport {
public:
    FireApiTransport() = default;
    // Ends the completion threads still running.
    ~FireApiTransport() override;

    HALStatus ListCameras(std::uint32_t modelAddress, std::uint32_t altModelAddress, std::uint32_t maxCount,
                          std::vector<HALCamera>& out) override;
    void Terminate() override;

    HALStatus Connect(HALCamera& camera, std::uint16_t payloadBytes, const ConnectCallbacks& callbacks) override;
    HALStatus Disconnect(HALCamera& camera) override;
    HALStatus WriteData(const HALCamera& camera, std::uint32_t address, const std::uint32_t* quadlets,
                        std::uint32_t count) override;
    HALStatus ReadData(const HALCamera& camera, std::uint32_t address, std::uint32_t* quadlets,
                       std::uint32_t count) override;
    HALStatus StartStreaming(const HALCamera& camera, std::uint32_t streamControlAddress,
                             std::uint16_t streamingVersion) override;
    HALStatus StopStreaming(const HALCamera& camera, std::uint32_t streamControlAddress) override;
    HALStatus WaitingForFrame(const HALCamera& camera) override;
    HALStatus StopWaitingForFrame(const HALCamera& camera) override;
    HALStatus FastestPacketSizeSupported(const HALCamera& camera, std::uint16_t& bytes) override;
    HALStatus ConnectionSpeed(const HALCamera& camera, std::uint16_t& megabits) override;
    HALStatus ReallocateBandwidth(HALCamera& camera, std::uint16_t payloadBytes, std::uint16_t isochTag) override;

    // The connection record behind a camera record, or null when this
    // transport did not make it.
    fireapi::FireApiConnection* Find(const HALCamera& camera);

private:
    fireapi::FireApiConnection& NewConnection();
    template <typename Call>
    HALStatus With(const HALCamera& camera, Call&& call);

    std::mutex mutex_;
    std::deque<std::unique_ptr<fireapi::FireApiConnection>> connections_;
    std::set<const void*> known_;
};

// The process's FireAPI transport, registered as transport 1 from load on.
FireApiTransport& TheFireApiTransport();

}  // namespace hal
