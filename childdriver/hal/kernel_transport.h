// Transport 0 of the HAL: cameras reached through the cameras' kernel driver,
// a device with the camera device interface, opened as a file and driven
// with I/O control requests (kernel_driver_contract.h).
//
// Its listing is not used by HAL_CameraGetList; callers that want transport-0
// records list them with ListCameras. Before every HAL listing it moves the
// host controllers of the devices it sees to the FireAPI driver
// (hc_install.h).
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "childdriver/hal/hal_transport.h"
#include "childdriver/hal/kd_connection.h"

namespace hal {

class KernelDriverTransport final : public Transport {
public:
    void PrepareListing() override;
    HALStatus ListCameras(std::uint32_t modelAddress, std::uint32_t altModelAddress,
                          std::uint32_t maxCount, std::vector<HALCamera>& out) override;

    HALStatus Connect(HALCamera& camera, std::uint16_t payloadBytes,
                      const ConnectCallbacks& callbacks) override;
    HALStatus Disconnect(HALCamera& camera) override;
    HALStatus WriteData(const HALCamera& camera, std::uint32_t address,
                        const std::uint32_t* quadlets, std::uint32_t count) override;
    HALStatus ReadData(const HALCamera& camera, std::uint32_t address, std::uint32_t* quadlets,
                       std::uint32_t count) override;
    HALStatus StartStreaming(const HALCamera& camera, std::uint32_t streamControlAddress,
                             std::uint16_t streamingVersion) override;
    HALStatus StopStreaming(const HALCamera& camera, std::uint32_t streamControlAddress) override;
    HALStatus WaitingForFrame(const HALCamera& camera) override;
    HALStatus StopWaitingForFrame(const HALCamera& camera) override;
    HALStatus ReallocateBandwidth(HALCamera& camera, std::uint16_t payloadBytes,
                                  std::uint16_t isochTag) override;

private:
    // Connection records live until the process ends, so that every record a
    // listing handed out stays valid.
    std::mutex recordsMutex_;
    std::deque<std::unique_ptr<kd::KdConnection>> records_;
};

// The process's kernel-driver transport, registered as transport 0.
KernelDriverTransport& KernelDriverTransportInstance();

}  // namespace hal

// The transport's bandwidth re-allocation, exported by name: frees the
// connection's isochronous resources, channel and bandwidth and allocates
// them again for payloadBytes per packet (slotBytes becomes payload + 16).
// A record of another transport, or none, gives HAL_ERR_CONNECT.
ORVA_EXPORT HALStatus FWCameraReallocateBandwidth(HALCamera* camera,
                                                  uint16_t payloadBytes);
