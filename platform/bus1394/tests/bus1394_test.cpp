// The 1394 bus stand-in: PDOs and their identity, Plug and Play on unplug and
// re-plug, generations, transfers split into blocks, locks, reset routines and
// the functions it does not serve.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/bus1394/tests/em_fixture.h"
#include "platform/wdm/io_manager.h"
#include "platform/wdm/irql.h"

namespace orva::bus1394::testing {
namespace {

// The simulated bus has two nodes, the host at 0 and the camera at 2. The host's own node must get
// no PDO, and the camera's must already have the test driver attached above it.
TEST(Bus1394, OnePdoPerOtherNodeBoundByIdentity) {
    EmBus em;
    EXPECT_EQ(em.Bus().HostNode(), kHostNode);
    EXPECT_EQ(em.Bus().PdoOf(kHostNode), nullptr);
    PDEVICE_OBJECT pdo = em.Bus().PdoOf(kCameraNode);
    ASSERT_NE(pdo, nullptr);
    EXPECT_NE(BusDriver::TopOf(pdo), pdo);  // the test driver bound to it
    EXPECT_EQ(EnabledInterfaces(kTestInterface).size(), 1u);
    // The three numbers are printed as six hex digits each with leading zeros kept, so 0x00A02D
    // must appear as 00A02D or a driver's match on the string would fail.
    EXPECT_EQ(HardwareIds(0x0C7A71, 0x00A02D, 0x010001)[0], u"1394\\0C7A71&00A02D&010001");
}

TEST(Bus1394, CapabilitiesOfThePdoSayRemovable) {
    EmBus em;
    DEVICE_CAPABILITIES caps;
    // A capabilities query requires the sender to fill in the size and version before the IRP goes
    // down.
    caps.Size = sizeof caps;
    caps.Version = 1;
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    EXPECT_EQ(SendPnp(em.Bus().PdoOf(kCameraNode), IRP_MN_QUERY_CAPABILITIES, &caps),
              STATUS_SUCCESS);
    EXPECT_EQ(caps.Removable, 1u);
    EXPECT_EQ(caps.DeviceState[PowerSystemWorking], PowerDeviceD0);
    EXPECT_EQ(caps.DeviceState[PowerSystemHibernate], PowerDeviceD3);
}

TEST(Bus1394, RomQuadletGivesVendorAndChip) {
    sim::emcam::EmCameraDescription d;
    // A chip id has 40 bits. Its top byte, 0x5A00000001 >> 32 = 0x5A, shares a ROM quadlet with
    // the 24-bit company id, and the other 32 bits follow in the next one.
    d.chipId = 0x5A00000001ull;
    EmBus em(d);
    // The configuration ROM starts at 0xFFFFF0000400, so this address is its fourth quadlet, 12
    // bytes in: company id in the upper 24 bits, top byte of the chip id in the lowest 8.
    EXPECT_EQ(em.ReadQuadlet(0xFFFFF000040Cull), (sim::emcam::kMakerCompanyId << 8) | 0x5A);
}

TEST(Bus1394, UnplugIsASurpriseRemovalAndRemovalFollowsTheLastClose) {
    EmBus em;
    const auto paths = EnabledInterfaces(kTestInterface);
    ASSERT_EQ(paths.size(), 1u);
    HANDLE handle = 0;
    // The open handle is what splits the removal in two: the surprise removal arrives at once,
    // while the final removal has to wait for the close.
    ASSERT_EQ(UserOpen(paths[0], GENERIC_READ | GENERIC_WRITE, false, &handle), STATUS_SUCCESS);
    PDEVICE_OBJECT old = em.Bus().PdoOf(kCameraNode);

    em.camera->Unplug();
    // Unplugging only starts the change. The counters and PdoOf can be checked once the bus has
    // dealt with the new topology.
    em.Bus().WaitTopology();
    EXPECT_EQ(SeenRemovals().surprise, 1);
    EXPECT_EQ(SeenRemovals().removed, 0);
    EXPECT_EQ(em.Bus().PdoOf(kCameraNode), nullptr);
    EXPECT_EQ(UserClose(handle), STATUS_SUCCESS);
    EXPECT_EQ(SeenRemovals().removed, 1);

    ASSERT_TRUE(em.camera->Replug());
    em.Bus().WaitTopology();
    PDEVICE_OBJECT fresh = em.Bus().PdoOf(kCameraNode);
    ASSERT_NE(fresh, nullptr);
    // Still exactly one: the interface of the departed device is no longer enabled beside the new
    // one.
    EXPECT_EQ(EnabledInterfaces(kTestInterface).size(), 1u);
    (void)old;
}

// Both submission paths give the same results.
class Bus1394Paths : public ::testing::TestWithParam<bool> {
protected:
    // Maps the test parameter to the completion mode: false leaves requests pending, true
    // completes them inline.
    Settings Paths() const {
        Settings s;
        s.inlineCompletion = GetParam();
        return s;
    }
};

// A generation read before a reset is void after it, even though the address and the node are
// still good. The same transfer is sent three times and only the generation decides its result.
TEST_P(Bus1394Paths, StaleGenerationFailsAndTheRefreshedOneSucceeds) {
    EmBus em({}, Paths());
    Buffer b(4);
    const ULONG before = em.Generation();
    const std::uint64_t owner = em.camera->RegisterAddress(sim::emcam::kOwnerOffset);
    EXPECT_EQ(em.Transfer(false, owner, b, 4, before), STATUS_SUCCESS);
    em.bus->Reset();
    EXPECT_EQ(em.Transfer(false, owner, b, 4, before), STATUS_INVALID_GENERATION);
    const ULONG after = em.Generation();
    // One reset advances the count by exactly one.
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(em.Transfer(false, owner, b, 4, after), STATUS_SUCCESS);
    // With no owner set, the owner register reads as all ones, which is also the compare value a
    // host uses to claim the camera.
    EXPECT_EQ(fw::LoadBe32(b.Data()), 0xFFFFFFFFu);
}

TEST_P(Bus1394Paths, LongWriteGoesOutInBlocksOfTheSpeed) {
    EmBus em({}, Paths());
    Buffer b(4100);
    // Tracing starts after the fixture is up, so traffic from start-up isn't counted. The loop
    // below also drops everything but writes.
    em.bus->StartTrace();
    EXPECT_EQ(em.Write(em.camera->RegisterAddress(sim::emcam::kCommandAreaOffset) - 60, b, 4100),
              STATUS_SUCCESS);
    std::vector<std::uint32_t> lengths;
    for (const auto& t : em.bus->TakeTrace())
        if (t.op == fw::Op::Write) lengths.push_back(t.length);
    // With no block size given, the bus cuts at 2048 bytes, the largest asynchronous payload at
    // S400: 4100 = 2048 + 2048 + 4. The last block carries just the remainder.
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{2048, 2048, 4}));
    // A block size of the caller's
    em.bus->StartTrace();
    EXPECT_EQ(em.Transfer(true, em.camera->RegisterAddress(64), b, 1000, em.Generation(), 512),
              STATUS_SUCCESS);
    lengths.clear();
    for (const auto& t : em.bus->TakeTrace())
        if (t.op == fw::Op::Write) lengths.push_back(t.length);
    // The caller's 512 wins over the larger limit of the speed: 1000 = 512 + 488.
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{512, 488}));
}

TEST_P(Bus1394Paths, BusResultsMapToTheirStatus) {
    EmBus em({}, Paths());
    Buffer b(4);
    EXPECT_EQ(em.Read(0xFFFF00000000ull, b, 4),
              static_cast<NTSTATUS>(0xC0000141));  // address error
    // Read before the fault is added, so the transfer below is the only request that meets it.
    const ULONG generation = em.Generation();
    em.bus->AddFault(fw::FaultRule::Always(kCameraNode, fw::Status::Timeout));
    EXPECT_EQ(em.Transfer(false, em.camera->RegisterAddress(0), b, 4, generation),
              STATUS_IO_TIMEOUT);
    // The rule applies to every access to the camera's node, so left in place it could hide the
    // status expected after the unplug.
    em.bus->ClearFaults();
    // The node leaves: its PDO's requests find no device. A handle keeps the
    // surprise-removed stack until it closes.
    HANDLE handle = 0;
    ASSERT_EQ(UserOpen(EnabledInterfaces(kTestInterface).at(0), GENERIC_READ, false, &handle),
              STATUS_SUCCESS);
    // Taken while the camera is still there: after the unplug PdoOf gives null for its node, and
    // Top() would fail. For the same reason the IRB below is built by hand and not through
    // Transfer.
    PDEVICE_OBJECT top = em.Top();
    em.camera->Unplug();
    em.Bus().WaitTopology();
    IRB irb;
    irb.FunctionNumber = REQUEST_ASYNC_READ;
    irb.u.AsyncRead.DestinationAddress.Off_High = 0xFFFF;
    irb.u.AsyncRead.nNumberOfBytesToRead = 4;
    irb.u.AsyncRead.Mdl = b.Mdl();
    // The current generation, straight from the bus, so that the failure can't be a stale
    // generation.
    irb.u.AsyncRead.ulGeneration = em.bus->Generation();
    EXPECT_EQ(SendIrb(top, irb), STATUS_NO_SUCH_DEVICE);
    EXPECT_EQ(UserClose(handle), STATUS_SUCCESS);
}

TEST_P(Bus1394Paths, LockPassesItsBytesUnswappedAndReturnsTheOldValueInTheBuffer) {
    EmBus em({}, Paths());
    const std::uint64_t owner = em.camera->RegisterAddress(sim::emcam::kOwnerOffset);
    IRB irb;
    std::array<std::uint8_t, 8> old{};
    // The host id as two u32, high half first, each in little-endian order.
    ASSERT_EQ(em.Lock(owner, 8, {0xFFFFFFFF, 0xFFFFFFFF}, {0x00112233, 0x44556677}, irb, old),
              STATUS_SUCCESS);
    EXPECT_EQ(old, (std::array<std::uint8_t, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Each ULONG lands in memory order, low byte first: 0x00112233 becomes 33 22 11 00. The two
    // halves keep their places.
    EXPECT_EQ(em.camera->Owner(),
              (std::vector<std::uint8_t>{0x33, 0x22, 0x11, 0x00, 0x77, 0x66, 0x55, 0x44}));

    // Another host owns it: its id comes back in pBuffer, Arguments stay.
    em.camera->SetOwner(0x0102030405060708ull);
    // The compare fails here, yet the request still succeeds: the status says that the lock ran,
    // not that the swap took place. A driver has to compare the returned old value with the one it
    // expected.
    ASSERT_EQ(em.Lock(owner, 8, {0xFFFFFFFF, 0xFFFFFFFF}, {0x00112233, 0x44556677}, irb, old),
              STATUS_SUCCESS);
    EXPECT_EQ(old, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(irb.u.AsyncLock.Arguments[0], 0xFFFFFFFFu);
    EXPECT_EQ(irb.u.AsyncLock.Arguments[1], 0xFFFFFFFFu);

    // Three bytes are no whole quadlet, so the size is refused.
    EXPECT_EQ(em.Lock(owner, 3, {0, 0}, {0, 0}, irb, old), STATUS_INVALID_PARAMETER);
    // The IRB still holds the fields of the last Lock. With the sizes set to a valid 4, the
    // transaction type is the one thing left to refuse.
    irb.u.AsyncLock.fulTransactionType = 1;
    irb.u.AsyncLock.nNumberOfArgBytes = irb.u.AsyncLock.nNumberOfDataBytes = 4;
    EXPECT_EQ(SendIrb(em.Top(), irb), STATUS_INVALID_PARAMETER);
}

std::atomic<int> resetCalls{0};
// Starts at -1, which is no IRQL, so a routine that never ran can't pass for one that ran at
// PASSIVE_LEVEL.
std::atomic<int> resetIrql{-1};
void ResetRoutine(PVOID context) {
    resetIrql = KeGetCurrentIrql();
    // Counts through the context and not the global, which also proves that ResetContext reaches
    // the routine.
    ++*static_cast<std::atomic<int>*>(context);
}

TEST_P(Bus1394Paths, ResetRoutinesRunAtDispatchAfterEveryResetUntilDeregistered) {
    EmBus em({}, Paths());
    // The counter is global and the test runs once for each parameter, so the count of the first
    // run has to go.
    resetCalls = 0;
    IRB irb;
    irb.FunctionNumber = REQUEST_BUS_RESET_NOTIFICATION;
    irb.u.BusResetNotification.fulFlags = REGISTER_NOTIFICATION_ROUTINE;
    irb.u.BusResetNotification.ResetRoutine = ResetRoutine;
    irb.u.BusResetNotification.ResetContext = &resetCalls;
    ASSERT_EQ(SendIrb(em.Top(), irb), STATUS_SUCCESS);
    em.bus->Reset();
    em.bus->Reset();
    // The routines run as deferred work; without the flush the count could be read before they
    // have run.
    FlushDeferredWork();
    EXPECT_EQ(resetCalls.load(), 2);
    EXPECT_EQ(resetIrql.load(), DISPATCH_LEVEL);

    irb = IRB{};
    irb.FunctionNumber = REQUEST_BUS_RESET_NOTIFICATION;
    irb.u.BusResetNotification.fulFlags = DEREGISTER_NOTIFICATION_ROUTINE;
    ASSERT_EQ(SendIrb(em.Top(), irb), STATUS_SUCCESS);
    em.bus->Reset();
    FlushDeferredWork();
    EXPECT_EQ(resetCalls.load(), 2);
    // Lets the bus finish with the last reset before the fixture is torn down.
    em.Bus().WaitTopology();
}

TEST_P(Bus1394Paths, HostInformationAndFunctionsNotServed) {
    EmBus em({}, Paths());
    std::array<std::uint8_t, 8> id{};
    IRB irb;
    irb.FunctionNumber = REQUEST_GET_LOCAL_HOST_INFO;
    irb.u.GetLocalHostInformation.nLevel = GET_HOST_UNIQUE_ID;
    irb.u.GetLocalHostInformation.Information = id.data();
    ASSERT_EQ(SendIrb(em.Top(), irb), STATUS_SUCCESS);
    // The adapter id 0x0011223344556677 as one little-endian 64-bit number, low byte first. The
    // owner register's layout differs: there the high half comes first.
    EXPECT_EQ(id, (std::array<std::uint8_t, 8>{0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00}));
    GET_LOCAL_HOST_INFO2 caps{};
    irb.u.GetLocalHostInformation.nLevel = GET_HOST_CAPABILITIES;
    irb.u.GetLocalHostInformation.Information = &caps;
    ASSERT_EQ(SendIrb(em.Top(), irb), STATUS_SUCCESS);
    EXPECT_EQ(sizeof caps, 12u);

    // None of these functions has a record in the IRB's union, so the number alone is sent.
    for (ULONG f : {REQUEST_ISOCH_ALLOCATE_BANDWIDTH, REQUEST_ISOCH_ALLOCATE_CHANNEL,
                    REQUEST_GET_CONFIGURATION_INFO, REQUEST_BUS_RESET, REQUEST_ISOCH_TALK}) {
        IRB other;
        other.FunctionNumber = f;
        EXPECT_EQ(SendIrb(em.Top(), other), STATUS_NOT_IMPLEMENTED) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(PendedAndInline, Bus1394Paths, ::testing::Bool());

TEST(Bus1394, OldestHostVersionAnswersTheLegacyStaleStatus) {
    Settings s;
    s.legacyGenerationStatus = true;
    EmBus em({}, s);
    Buffer b(4);
    // Read before the reset, so it is one behind when the transfer uses it.
    const ULONG before = em.Generation();
    em.bus->Reset();
    EXPECT_EQ(em.Transfer(false, em.camera->RegisterAddress(0), b, 4, before),
              STATUS_INVALID_GENERATION_LEGACY);
    em.Bus().WaitTopology();
}

}  // namespace
}  // namespace orva::bus1394::testing
