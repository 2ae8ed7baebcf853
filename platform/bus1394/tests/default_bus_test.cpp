// The process-wide 1394 buses: linking orva_bus1394_default gives the
// process-wide system one bus driver per adapter of the host FireAPI uses,
// here a host the test installs before the system boots. The system boots
// once per process, so the whole story is one test.
#include <gtest/gtest.h>

#include "platform/bus1394/default_bus.h"
#include "platform/bus1394/tests/em_fixture.h"
#include "platform/fireapi/fireapi_sim.h"
#include "platform/wdm/interface.h"

namespace orva::bus1394::testing {
namespace {

TEST(DefaultBus, OneBusPerAdapterOfTheInstalledHostWithPdosBoundByIdentity) {
    auto host = std::make_shared<fw::Host>();
    auto first = host->AddAdapter(kAdapterId, fw::Speed::S400);
    fw::AttachHostNode(*first, kHostNode,
                       fw::ConfigRom::Make(0x00E0A1, kAdapterId, fw::Speed::S400), fw::Speed::S400);
    auto camera = sim::emcam::AttachEmCamera(*first, kCameraNode, {});
    ASSERT_NE(camera, nullptr);
    // A second adapter with nothing on it: its bus has no PDO.
    host->AddAdapter(kAdapterId + 1, fw::Speed::S400);
    fireapi::setup::ScopedHost installed(host);
    (void)TestDriver();  // registered before the system boots

    Bus1394* bus = DefaultBus(0);
    ASSERT_NE(bus, nullptr);
    ASSERT_NE(DefaultBus(1), nullptr);
    EXPECT_EQ(DefaultBus(2), nullptr);
    EXPECT_EQ(DefaultBus(fw::kMaxAdapters), nullptr);
    EXPECT_EQ(DefaultBus(0), bus);  // made once

    bus->WaitTopology();
    DefaultBus(1)->WaitTopology();
    EXPECT_EQ(bus->HostNode(), kHostNode);
    const PDEVICE_OBJECT pdo = bus->PdoOf(kCameraNode);
    ASSERT_NE(pdo, nullptr);
    EXPECT_NE(BusDriver::TopOf(pdo), pdo);  // the test driver bound to it
    EXPECT_EQ(EnabledInterfaces(kTestInterface).size(), 1u);

    // A request through the stack reaches the camera: the ROM's vendor quadlet.
    IRB generation;
    generation.FunctionNumber = REQUEST_GET_GENERATION_COUNT;
    ASSERT_EQ(SendIrb(BusDriver::TopOf(pdo), generation), STATUS_SUCCESS);
    Buffer quadlet(4);
    IRB read;
    read.FunctionNumber = REQUEST_ASYNC_READ;
    read.u.AsyncRead.DestinationAddress.Off_High = 0xFFFF;
    read.u.AsyncRead.DestinationAddress.Off_Low = 0xF000040C;
    read.u.AsyncRead.nNumberOfBytesToRead = 4;
    read.u.AsyncRead.Mdl = quadlet.Mdl();
    read.u.AsyncRead.ulGeneration = generation.u.GetGenerationCount.GenerationCount;
    ASSERT_EQ(SendIrb(BusDriver::TopOf(pdo), read), STATUS_SUCCESS);
    EXPECT_EQ(fw::LoadBe32(quadlet.Data()) >> 8, sim::emcam::kMakerCompanyId);

    // The process-wide system stays up: the camera leaves before the host goes.
    camera->Unplug();
    bus->WaitTopology();
    EXPECT_EQ(bus->PdoOf(kCameraNode), nullptr);
}

}  // namespace
}  // namespace orva::bus1394::testing
