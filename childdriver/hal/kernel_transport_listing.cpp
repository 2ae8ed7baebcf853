// The kernel-driver transport's own listing: every present device of the
// cameras' interface, connected once to read its model quadlet.
#include "childdriver/hal/kernel_transport.h"
#include "platform/sys/last_error.h"

namespace hal {
namespace {

namespace devio = orva::devio;
namespace sys = orva::sys;

// The record's word 2 for a device another client holds.
constexpr std::uint32_t kHeldElsewhere = 1;

}  // namespace

HALStatus KernelDriverTransport::ListCameras(std::uint32_t modelAddress,
                                             std::uint32_t altModelAddress, std::uint32_t maxCount,
                                             std::vector<HALCamera>& out) {
    for (std::uint32_t i = 0; out.size() < maxCount; ++i) {
        char path[kd::kDevicePathChars];
        std::uint32_t required = 0;
        if (!devio::GetDeviceInterfacePath(kd::kCameraInterface, i, path, sizeof path, &required)) {
            if (sys::GetLastError() == devio::kErrorNoMoreItems) break;
            return HAL_ERR_CONNECT;  // a path too long for the buffer, or another failure
        }
        kd::KdConnection* c = nullptr;
        {
            std::lock_guard lock(recordsMutex_);
            c = records_.emplace_back(std::make_unique<kd::KdConnection>(path)).get();
        }
        HALCamera record{i, HAL_TRANSPORT_KERNEL_DRIVER, 0, 0, kd::kSlotOverheadBytes, c};
        const HALStatus connected = Connect(record, 0, ConnectCallbacks{});
        if (connected == HAL_ERR_IN_USE) {
            record.inUseElsewhere = kHeldElsewhere;
            out.push_back(record);
            continue;
        }
        if (connected != HAL_OK) {
            // Let go of what the connection got, so the device stays usable.
            Disconnect(record);
            return connected;
        }
        HALStatus read = ReadData(record, modelAddress, &record.modelWord, 1);
        if (read != HAL_OK) read = ReadData(record, altModelAddress, &record.modelWord, 1);
        if (read != HAL_OK) {
            Disconnect(record);
            return read;
        }
        Disconnect(record);
        out.push_back(record);
    }
    return HAL_OK;
}

}  // namespace hal
