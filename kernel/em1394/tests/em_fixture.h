// A simulated host with an adapter, its own node and EM cameras, a fresh
// kernel system with the 1394 bus and CvEMFW, and a user-mode client that
// talks to the driver through platform/devio as the EM library does.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kernel/em1394/em_device_contract.h"
#include "kernel/em1394/emfw.h"
#include "platform/bus1394/bus1394.h"
#include "platform/devio/devio.h"
#include "platform/sys/last_error.h"
#include "sim/emcam/setup.h"
#include "sim/fw1394/host_node.h"

namespace orva::em1394::testing {

namespace fw = orva::sim::fw1394;

inline constexpr fw::NodeNumber kHostNode = 0;
inline constexpr std::uint64_t kAdapterId = 0x0011223344556677ull;

inline devio::Guid ContractGuid() {
    devio::Guid g;
    g.data1 = kEmInterfaceGuid.data1;
    g.data2 = kEmInterfaceGuid.data2;
    g.data3 = kEmInterfaceGuid.data3;
    for (int i = 0; i < 8; ++i) g.data4[static_cast<std::size_t>(i)] = kEmInterfaceGuid.data4[i];
    return g;
}

// Asks for index paths.size() each time, so every path found moves on to the next index. With two
// interfaces present the calls use 0, 1 and 2, and the failed third call ends the loop. Any other
// failure ends it too, so a short list does not tell why it is short.
inline std::vector<std::string> InterfacePaths() {
    std::vector<std::string> paths;
    char buffer[256];
    while (devio::GetDeviceInterfacePath(ContractGuid(), static_cast<std::uint32_t>(paths.size()),
                                         buffer, sizeof buffer, nullptr))
        paths.emplace_back(buffer);
    return paths;
}

// The bus with EM cameras at nodes 1, 2, ... (one per description).
class EmSystem {
public:
    // The default {{}} is a list holding one default description, not an empty list, so a plain
    // EmSystem has one camera, at node 1.
    explicit EmSystem(std::vector<sim::emcam::EmCameraDescription> cameras = {{}},
                      bus1394::Settings settings = {}) {
        host = std::make_shared<fw::Host>();
        bus = host->AddAdapter(kAdapterId, fw::Speed::S400);
        fw::AttachHostNode(*bus, kHostNode,
                           fw::ConfigRom::Make(0x00E0A1, kAdapterId, fw::Speed::S400),
                           fw::Speed::S400);
        fw::NodeNumber n = 1;
        // Numbering starts at 1 because node 0 is kHostNode, so cameras[i] sits at node i + 1. The
        // parameter hides the member of the same name, hence this->.
        for (auto& d : cameras) this->cameras.push_back(sim::emcam::AttachEmCamera(*bus, n++, d));
        // Created last, so the host node and the cameras are already on the bus when the kernel
        // system comes up.
        system = std::make_unique<wdm::ScopedSystem>(
            std::vector<const wdm::DriverRegistration*>{&EmFwDriver()},
            bus1394::Bus1394::Factories(host, settings));
    }
    // Takes the kernel system down while the bus, host and cameras still exist, whatever the order
    // of the members below.
    ~EmSystem() { system.reset(); }

    // Dereferences system unchecked, so it must not be called after a test has reset system.
    bus1394::Bus1394& Bus() { return system->BusAs<bus1394::Bus1394>(); }

    std::shared_ptr<fw::Host> host;
    std::shared_ptr<fw::Bus> bus;
    std::vector<std::shared_ptr<sim::emcam::EmCamera>> cameras;
    std::unique_ptr<wdm::ScopedSystem> system;
};

// What the EM library does with one camera: two handles on its device path
// and the five named events.
class ContractClient {
public:
    // The index goes into the event names and into the block that Block() builds, so both name the
    // same camera.
    explicit ContractClient(const std::string& path, int index = 0) : index_(index) {
        control = devio::CreateFile(path, devio::kGenericRead | devio::kGenericWrite, 1, 0);
        notify = devio::CreateFile(path, devio::kGenericRead | devio::kGenericWrite, 1,
                                   devio::kFlagOverlapped);
        const char* names[5] = {kEventIoSend, kEventIoRecv, kEventSot, kEventEot, kEventAbort};
        // Runs parallel to names: the two I/O events are manual-reset, the other three auto-reset.
        // Block() relies on this same order.
        const bool manual[5] = {true, true, false, false, false};
        for (int i = 0; i < 5; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, names[i], index);
            events[i] = devio::CreateEvent(name, manual[i], false);
        }
    }
    ~ContractClient() { Close(); }

    // Resets each handle to kInvalidHandle after closing it, so a test may close early and the
    // destructor then finds nothing left to close.
    void Close() {
        if (control != devio::kInvalidHandle) devio::CloseHandle(control);
        if (notify != devio::kInvalidHandle) devio::CloseHandle(notify);
        control = notify = devio::kInvalidHandle;
        for (auto& e : events) {
            if (e != devio::kInvalidHandle) devio::CloseHandle(e);
            e = devio::kInvalidHandle;
        }
    }

    // Sends code on the control handle: the error number (0 on success) and
    // the bytes returned.
    std::uint32_t Control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                          std::uint32_t outSize, std::uint32_t* bytes = nullptr) {
        // Starts at 0 and is passed on after a failure as well, so bytes never receives an
        // uninitialized count.
        std::uint32_t got = 0;
        const bool ok =
            devio::DeviceIoControl(control, code, in, inSize, out, outSize, &got, nullptr);
        if (bytes) *bytes = got;
        return ok ? 0 : sys::GetLastError();
    }

    // Builds a fresh block on each call, so a test can alter one field and pass the result to
    // Open. The handles are the client's own, not duplicates, and Close() ends them.
    CameraEventBlock Block() const {
        CameraEventBlock b{};
        b.cameraIndex = static_cast<std::uint16_t>(index_);
        b.ioSend = events[0];
        b.ioRecv = events[1];
        b.sot = events[2];
        b.eot = events[3];
        b.abort = events[4];
        return b;
    }

    // PD_CAM_OPEN: the open status, or -1 when the request failed.
    int Open(CameraEventBlock block) {
        std::uint16_t status = 0xFFFF;
        std::uint32_t bytes = 0;
        if (Control(PD_CAM_OPEN, &block, sizeof block, &status, sizeof status, &bytes) != 0)
            return -1;
        // A request that succeeds with a byte count other than 2 gives -2. The status is an
        // unsigned 16-bit value, so it cannot be mistaken for either negative result.
        return bytes == 2 ? status : -2;
    }
    int Open() { return Open(Block()); }

    devio::Handle control = devio::kInvalidHandle;
    devio::Handle notify = devio::kInvalidHandle;
    devio::Handle events[5] = {devio::kInvalidHandle, devio::kInvalidHandle, devio::kInvalidHandle,
                               devio::kInvalidHandle, devio::kInvalidHandle};

private:
    int index_;
};

// Control reports error numbers, so an expected NTSTATUS has to be converted here before the two
// are compared.
inline std::uint32_t Err(wdm::NTSTATUS status) { return devio::ErrorFromStatus(status); }

}  // namespace orva::em1394::testing
