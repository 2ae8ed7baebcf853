// A simulated bus with two cameras behind the kernel driver: the FireAPI
// stand-in and the simulated kernel-driver devices share the same host, and
// the kernel-driver transport is registered as transport 0.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "childdriver/hal/hal.h"
#include "childdriver/hal/hal_transport.h"
#include "childdriver/hal/kernel_transport.h"
#include "platform/fireapi/fireapi_sim.h"
#include "sim/kdevice/kernel_device.h"
#include "sim/orvacam/setup.h"

namespace hal::testing {

namespace fw = orva::sim::fw1394;
namespace orvacam = orva::sim::orvacam;
namespace kdevice = orva::sim::kdevice;

// Builds, for each test, a bus with a camera at node 0, a foreign node at 1 and a camera with the
// alternative register layout at 3, and gives the cameras simulated kernel-driver devices. A test
// takes a record from List or ListFirst, passes it to Connect and then to the HAL calls, while
// Device steers the simulated driver behind it and shows what it was asked. The transport is
// registered for as long as the fixture lives.
inline constexpr std::uint32_t kModelAddress = 0xE0010038;
inline constexpr std::uint32_t kAltModelAddress = 0xE0001138;

class KernelTransportFixture : public ::testing::Test {
protected:
    KernelTransportFixture() : host(std::make_shared<fw::Host>()) {
        bus = host->AddAdapter(0x00E0A100000000A1ull);
        orvacam::CameraDescription d;
        d.model = 13;
        cam0 = orvacam::AttachCamera(*bus, 0, d);
        orvacam::AttachForeignNode(*bus, 1);
        d.serialIndex = 3;
        d.model = 25;
        d.layout = orvacam::Layout::Alternative;
        cam3 = orvacam::AttachCamera(*bus, 3, d);
        // The scoped host must be in place before the devices are made, because they are built
        // from CurrentHost().
        scopedHost = std::make_unique<orva::fireapi::setup::ScopedHost>(host);
        devices = std::make_unique<kdevice::ScopedKernelDevices>(
            orva::fireapi::setup::CurrentHost());
    }

    // The transport's own listing.
    std::vector<HALCamera> List(std::uint32_t maxCount = 8, HALStatus expected = HAL_OK) {
        std::vector<HALCamera> out;
        EXPECT_EQ(transport.ListCameras(kModelAddress, kAltModelAddress, maxCount, out), expected);
        return out;
    }

    HALCamera ListFirst() {
        auto list = List(1);
        // A failed expectation does not end the test, so an empty list yields a zeroed record
        // instead of an access past the end.
        EXPECT_EQ(list.size(), 1u);
        return list.empty() ? HALCamera{} : list[0];
    }

    HALStatus Connect(HALCamera& camera, std::uint16_t payload = 100) {
        return HAL_CameraConnect(&camera, payload, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr);
    }

    kdevice::KernelDevice& Device(std::size_t i = 0) { return devices->At(i); }

    // Nothing of the listing or a connection stays claimed on the bus.
    void ExpectBusResourcesFree() {
        EXPECT_EQ(bus->ClaimedChannels(), 0u);
        EXPECT_EQ(bus->BandwidthAvailable(), fw::Bus::kTotalBandwidth);
    }

    // Members are destroyed in reverse order: the registration goes first, then the devices, the
    // scoped host, and last the cameras, bus and host they stand on.
    std::shared_ptr<fw::Host> host;
    std::shared_ptr<fw::Bus> bus;
    std::shared_ptr<orvacam::Camera> cam0, cam3;
    std::unique_ptr<orva::fireapi::setup::ScopedHost> scopedHost;
    std::unique_ptr<kdevice::ScopedKernelDevices> devices;
    KernelDriverTransport& transport = KernelDriverTransportInstance();
    ScopedTransport registration{HAL_TRANSPORT_KERNEL_DRIVER, &transport};
};

}  // namespace hal::testing
