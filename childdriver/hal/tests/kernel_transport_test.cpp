// The kernel-driver transport's listing, connection, register access and
// bandwidth over the simulated kernel-driver devices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "childdriver/hal/kernel_driver_contract.h"
#include "childdriver/hal/tests/kernel_transport_fixture.h"
#include "common/testing/virtual_time.h"
#include "platform/debug_output/debug_output.h"
#include "platform/sys/last_error.h"

namespace hal::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
namespace sys = orva::sys;

// Exercises the kernel-driver transport from both ends: HAL calls are checked by the status and
// record they give back, and the simulated device by the requests it logged and the bus resources
// still claimed. Most tests take a record with ListFirst, connect it, act and disconnect. Failures
// are planted in the device for one request code at a time, after the listing where a connection
// is the subject, since a listing connects to the device too. The last tests cover waiting for
// frames, which needs no connection.
constexpr std::uint32_t kDeviceError = sys::kErrorGenFailure;

class KernelTransportTest : public KernelTransportFixture {};

// A listing is a full short connection to each device: it claims bandwidth, channel and resources,
// reads the model and gives all of it back before the record is returned.
TEST_F(KernelTransportTest, ListingReadsEachDevicesModelAndLetsItGo) {
    const auto list = List();
    ASSERT_EQ(list.size(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(list[i].index, i);
        EXPECT_EQ(list[i].transport, static_cast<std::uint32_t>(HAL_TRANSPORT_KERNEL_DRIVER));
        EXPECT_EQ(list[i].inUseElsewhere, 0u);
        EXPECT_NE(list[i].transportState, nullptr);
    }
    // The model sits in the upper 16 bits of the word, so model 13 appears as 0x000D in the high
    // half; the low half is not checked here.
    EXPECT_EQ(list[0].modelWord >> 16, 13u);
    EXPECT_EQ(list[1].modelWord >> 16, 25u);  // found at the alternative address
    // The exact order matters: resources are allocated last and freed first, and the request loop
    // is stopped only after everything is freed. A single read is enough here because the first
    // address already gave the model.
    EXPECT_THAT(Device(0).Requests(),
                ElementsAre(kd::kInUse, kd::kAllocateBandwidth, kd::kAllocateChannel,
                            kd::kAllocateResources, kd::kRead, kd::kFreeResources,
                            kd::kFreeChannel, kd::kFreeBandwidth, kd::kStopRequestLoop));
    // One read for each address tried: kModelAddress first, then kAltModelAddress, where this
    // camera's layout keeps its model.
    EXPECT_EQ(Device(1).CountOf(kd::kRead), 2u);
    ExpectBusResourcesFree();
    // Disconnected: the records connect again.
    HALCamera again = list[1];
    EXPECT_EQ(Connect(again), HAL_OK);
    EXPECT_EQ(HAL_CameraDisconnect(&again), HAL_OK);
}

TEST_F(KernelTransportTest, ListingStopsAtTheMaximumCount) {
    EXPECT_EQ(List(1).size(), 1u);
    EXPECT_EQ(List(0).size(), 0u);
    // The in-use query is the first request of a connection, so a count of zero shows that neither
    // listing went on to the second device.
    EXPECT_EQ(Device(1).CountOf(kd::kInUse), 0u);
}

// A held device does not fail the listing or hide the devices after it. It keeps its place with a
// model word of 0, because the model is not read while another client holds the device.
TEST_F(KernelTransportTest, DeviceHeldByAnotherClientIsListedAsHeld) {
    Device(0).SetHeldElsewhere(true);
    const auto list = List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].inUseElsewhere & 0xFF, 1u);
    EXPECT_EQ(list[0].modelWord, 0u);
    EXPECT_EQ(Device(0).CountOf(kd::kRead), 0u);
    EXPECT_EQ(list[1].inUseElsewhere, 0u);
}

// A device path must fit the 256-character buffer with its terminator.
TEST_F(KernelTransportTest, DevicePathOfTwoHundredFiftySixCharactersStopsTheListing) {
    struct Case {
        std::size_t length;
        HALStatus status;
        std::size_t listed;
    };
    // 255 characters and the terminator fill the buffer exactly, and the extra device is listed
    // beside the two cameras, giving 3. With 256 characters the terminator has no room, and the
    // call fails with nothing listed.
    for (const Case c : {Case{255, HAL_OK, 3}, Case{256, HAL_ERR_CONNECT, 0}}) {
        SCOPED_TRACE(c.length);
        // Lives for one pass only, so the second case does not also meet the path of the first.
        kdevice::ScopedKernelDevices extra;
        extra.Add(bus, 0, std::string(c.length, 'p'));
        devices.reset();  // the long path comes first
        devices = std::make_unique<kdevice::ScopedKernelDevices>(host);
        EXPECT_EQ(List(8, c.status).size(), c.listed);
    }
}

TEST_F(KernelTransportTest, ListingReturnsConnectAndReadFailures) {
    struct Case {
        const char* name;
        std::uint32_t code;
        std::uint32_t count;
        HALStatus status;
    };
    // The model read has to fail twice, because after one failure the listing still tries the
    // alternative address. The other requests are made once per device, so one failure is enough.
    for (const Case c : {Case{"bandwidth", kd::kAllocateBandwidth, 1, kd::kBandwidthFailed},
                         Case{"in use query", kd::kInUse, 1, kd::kInUseQueryFailed},
                         Case{"both model reads", kd::kRead, 2, kd::kReadFailed}}) {
        SCOPED_TRACE(c.name);
        Device(0).FailRequests(c.code, kDeviceError, c.count);
        // The failure of the first device ends the whole listing: the second camera would answer,
        // yet nothing is returned.
        EXPECT_TRUE(List(8, c.status).empty());
    }
    // Each failed listing let go of the device: it is listed again.
    ExpectBusResourcesFree();
    EXPECT_EQ(List().size(), 2u);
}

// Each failing request of the connection gives its own status; the device is
// closed again when the connection was refused.
TEST_F(KernelTransportTest, ConnectFailuresMapToTheirStatus) {
    // connectedMark tells whether the low byte of inUseElsewhere is 1 after the failed call. A
    // failed in-use query leaves it at 0, while a failure in one of the later allocations leaves
    // it at 1 until the disconnect.
    struct Case {
        const char* name;
        std::uint32_t code;
        HALStatus status;
        bool connectedMark;
    };
    const Case cases[] = {
        {"in use query", kd::kInUse, kd::kInUseQueryFailed, false},
        {"bandwidth", kd::kAllocateBandwidth, kd::kBandwidthFailed, true},
        {"channel", kd::kAllocateChannel, kd::kChannelFailed, true},
        {"resources", kd::kAllocateResources, kd::kResourcesFailed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HALCamera camera = ListFirst();
        // Planted only after ListFirst, because the listing sends the same requests and would use
        // up the failure itself.
        Device(0).FailRequests(c.code, kDeviceError);
        EXPECT_EQ(Connect(camera), c.status);
        EXPECT_EQ(camera.inUseElsewhere & 0xFF, c.connectedMark ? 1u : 0u);
        // The status is ignored, since there may be only part of a connection to undo; what counts
        // is that the next pass can list and connect the device again.
        HAL_CameraDisconnect(&camera);
    }
    HALCamera camera = ListFirst();
    // A device that answers the query as held gives HAL_ERR_IN_USE, which is distinct from the
    // status of a query that fails.
    Device(0).SetHeldElsewhere(true);
    EXPECT_EQ(Connect(camera), HAL_ERR_IN_USE);
    Device(0).SetHeldElsewhere(false);
    // Here the open itself is refused, so no request can be sent and the general connect error
    // comes back. Passing 0 below lifts the refusal.
    Device(0).RefuseOpen(sys::kErrorAccessDenied);
    EXPECT_EQ(Connect(camera), HAL_ERR_CONNECT);
    Device(0).RefuseOpen(0);
    EXPECT_EQ(Connect(camera), HAL_OK);
    // The payload of 100 bytes plus 16 bytes of slot overhead.
    EXPECT_EQ(camera.slotBytes, 116u);
    // Connecting a connected record again keeps the first connection.
    EXPECT_EQ(Connect(camera), HAL_ERR_CONNECT);
    std::uint32_t model = 0;
    // The read succeeds only if the refused second connect left the first connection open and
    // usable.
    EXPECT_EQ(HAL_CameraReadData(camera, kModelAddress, &model, 1), HAL_OK);
    EXPECT_EQ(HAL_CameraDisconnect(&camera), HAL_OK);
    ExpectBusResourcesFree();
}

// A failing free must not cut the clean-up short: the remaining requests are still sent and the
// device is closed, while the caller gets the status of the step that failed.
TEST_F(KernelTransportTest, DisconnectFreesEverythingAndReturnsTheFirstFailure) {
    struct Case {
        std::uint32_t code;
        HALStatus status;
    };
    for (const Case c : {Case{kd::kFreeResources, kd::kFreeResourcesFailed},
                         Case{kd::kFreeChannel, kd::kFreeChannelFailed},
                         Case{kd::kFreeBandwidth, kd::kFreeBandwidthFailed}}) {
        SCOPED_TRACE(c.code);
        HALCamera camera = ListFirst();
        ASSERT_EQ(Connect(camera), HAL_OK);
        Device(0).FailRequests(c.code, kDeviceError);
        // Marks the end of the log so far, so that only the requests of the disconnect are
        // compared below.
        const auto before = Device(0).Requests().size();
        EXPECT_EQ(HAL_CameraDisconnect(&camera), c.status);
        // The mark is cleared even though the disconnect reports a failure; the same record can
        // therefore be connected again.
        EXPECT_EQ(camera.inUseElsewhere & 0xFF, 0u);
        const auto requests = Device(0).Requests();
        EXPECT_THAT(std::vector<std::uint32_t>(requests.begin() + before, requests.end()),
                    ElementsAre(kd::kFreeResources, kd::kFreeChannel, kd::kFreeBandwidth,
                                kd::kStopRequestLoop));
        // The device was closed: it opens again.
        EXPECT_EQ(Connect(camera), HAL_OK);
        EXPECT_EQ(HAL_CameraDisconnect(&camera), HAL_OK);
    }
}

TEST_F(KernelTransportTest, QuadletsCrossInHostOrder) {
    HALCamera camera = ListFirst();
    ASSERT_EQ(Connect(camera), HAL_OK);
    const std::uint32_t control = cam0->AddressOf(orvacam::Block::Control);
    const std::uint32_t values[2] = {0x12345678, 0x9ABCDEF0};
    ASSERT_EQ(HAL_CameraWriteData(camera, control + 4, values, 2), HAL_OK);
    // The camera's own registers are checked as well as the read-back, because a byte swap missing
    // in both directions would cancel out there. Byte offset 4 is quadlet 1, so the two values
    // land in quadlets 1 and 2.
    EXPECT_EQ(cam0->PendingControl(1), 0x12345678u);
    EXPECT_EQ(cam0->PendingControl(2), 0x9ABCDEF0u);
    std::uint32_t back[2] = {};
    ASSERT_EQ(HAL_CameraReadData(camera, control + 4, back, 2), HAL_OK);
    EXPECT_THAT(back, ElementsAreArray(values));
    EXPECT_EQ(HAL_CameraDisconnect(&camera), HAL_OK);
}

// Goes through the ways a register access can fail and pins the status of each: HAL_ERR_CONNECT
// when there is no open device, and the read or write status when the request itself goes wrong.
TEST_F(KernelTransportTest, RegisterAccessFailures) {
    HALCamera camera = ListFirst();
    std::uint32_t value = 1;
    const std::uint32_t control = cam0->AddressOf(orvacam::Block::Control);
    // Not connected: the device is not open.
    EXPECT_EQ(HAL_CameraReadData(camera, control, &value, 1), HAL_ERR_CONNECT);
    EXPECT_EQ(HAL_CameraWriteData(camera, control, &value, 1), HAL_ERR_CONNECT);
    ASSERT_EQ(Connect(camera), HAL_OK);
    Device(0).FailRequests(kd::kRead, kDeviceError);
    EXPECT_EQ(HAL_CameraReadData(camera, control, &value, 1), kd::kReadFailed);
    Device(0).FailRequests(kd::kWrite, kDeviceError);
    EXPECT_EQ(HAL_CameraWriteData(camera, control, &value, 1), kd::kWriteFailed);
    // An address the camera does not answer.
    EXPECT_EQ(HAL_CameraReadData(camera, 0x100, &value, 1), kd::kReadFailed);
    EXPECT_EQ(HAL_CameraWriteData(camera, 0x100, &value, 1), kd::kWriteFailed);
    // A reply shorter than asked.
    Device(0).LimitReadReplies(4);
    // With replies cut to 4 bytes, two quadlets ask for 8 and must fail rather than return half
    // the data, while one quadlet is fully served and succeeds.
    std::uint32_t two[2] = {};
    EXPECT_EQ(HAL_CameraReadData(camera, control, two, 2), kd::kReadFailed);
    EXPECT_EQ(HAL_CameraReadData(camera, control, two, 1), HAL_OK);
    Device(0).LimitReadReplies(std::nullopt);
    // A count whose byte count does not fit the request.
    EXPECT_EQ(HAL_CameraReadData(camera, control, &value, 0x40000000), kd::kReadFailed);
    EXPECT_EQ(HAL_CameraDisconnect(&camera), HAL_OK);
    // A record without transport state must be turned away as not connected, without the null
    // pointer being followed.
    HALCamera stateless{0, HAL_TRANSPORT_KERNEL_DRIVER, 0, 0, 16, nullptr};
    EXPECT_EQ(HAL_CameraReadData(stateless, control, &value, 1), HAL_ERR_CONNECT);
}

// Requests the driver keeps pending are awaited; a write the driver fails
// after accepting it is reported as a failed write, not as success.
TEST_F(KernelTransportTest, PendingRequestsAreAwaitedAndTheirOutcomeCounts) {
    HALCamera camera = ListFirst();
    ASSERT_EQ(Connect(camera), HAL_OK);
    const std::uint32_t control = cam0->AddressOf(orvacam::Block::Control);
    struct Case {
        const char* name;
        std::uint32_t code;
        std::uint32_t releaseError;
        HALStatus status;
    };
    // Each kind of access is held once and completed, then held once and failed. The status must
    // follow the final outcome, not the fact that the driver took the request.
    for (const Case c : {Case{"read served", kd::kRead, 0, HAL_OK},
                         Case{"read failed", kd::kRead, kDeviceError, kd::kReadFailed},
                         Case{"write served", kd::kWrite, 0, HAL_OK},
                         Case{"write failed", kd::kWrite, kDeviceError, kd::kWriteFailed}}) {
        SCOPED_TRACE(c.name);
        Device(0).HoldRequests(c.code);
        std::uint32_t value = 0x0000ABCD;
        std::atomic<HALStatus> status{999};
        // The access blocks until the driver completes it, so it runs on its own thread and leaves
        // this one free to release the request.
        std::thread caller([&] {
            status = c.code == kd::kRead ? HAL_CameraReadData(camera, control + 8, &value, 1)
                                         : HAL_CameraWriteData(camera, control + 8, &value, 1);
        });
        // Makes sure the request has reached the device before it is released.
        Device(0).WaitHeld();
        Device(0).ReleaseHeld(c.releaseError);
        caller.join();
        EXPECT_EQ(status.load(), c.status);
    }
    // Byte offset 8 is quadlet 2. The value shows that the served write reached the camera once it
    // was released.
    EXPECT_EQ(cam0->PendingControl(2), 0x0000ABCDu);
    EXPECT_EQ(HAL_CameraDisconnect(&camera), HAL_OK);
}

TEST_F(KernelTransportTest, ReallocatingBandwidthRenewsTheResourcesForTheNewSlotSize) {
    HALCamera camera = ListFirst();
    ASSERT_EQ(Connect(camera, 100), HAL_OK);
    // What is left while the connection holds bandwidth for 100-byte payloads; the larger
    // allocation below must leave less.
    const std::uint32_t before = bus->BandwidthAvailable();
    ASSERT_EQ(HAL_CameraReallocateBandwidth(&camera, 4000, 1), HAL_OK);
    EXPECT_EQ(camera.slotBytes, 4016u);
    // The same through the transport's own export.
    ASSERT_EQ(FWCameraReallocateBandwidth(&camera, 4000), HAL_OK);
    EXPECT_EQ(camera.slotBytes, 4016u);
    // The export takes the record straight from its caller, so it has to refuse a record of
    // another transport and a null pointer by itself.
    HALCamera fireApiRecord{0, HAL_TRANSPORT_FIREAPI, 0, 0, 0, nullptr};
    EXPECT_EQ(FWCameraReallocateBandwidth(&fireApiRecord, 4000), HAL_ERR_CONNECT);
    EXPECT_EQ(FWCameraReallocateBandwidth(nullptr, 4000), HAL_ERR_CONNECT);
    EXPECT_LT(bus->BandwidthAvailable(), before);
    // One claimed channel after two reallocations shows that the earlier ones were given back and
    // not piled up.
    EXPECT_EQ(bus->ClaimedChannels(), 1u);

    struct Case {
        std::uint32_t code;
        HALStatus status;
    };
    // A reallocation frees all three resources and allocates them anew, so any of six requests can
    // fail, each with its own status.
    for (const Case c : {Case{kd::kFreeResources, kd::kFreeResourcesFailed},
                         Case{kd::kFreeChannel, kd::kFreeChannelFailed},
                         Case{kd::kFreeBandwidth, kd::kFreeBandwidthFailed},
                         Case{kd::kAllocateBandwidth, kd::kBandwidthFailed},
                         Case{kd::kAllocateChannel, kd::kChannelFailed},
                         Case{kd::kAllocateResources, kd::kResourcesFailed}}) {
        SCOPED_TRACE(c.code);
        // Starts each pass from a fresh connection, since the failed reallocation before it may
        // have left only some of the resources. The status is ignored for that reason.
        HAL_CameraDisconnect(&camera);
        ASSERT_EQ(Connect(camera), HAL_OK);
        Device(0).FailRequests(c.code, kDeviceError);
        EXPECT_EQ(HAL_CameraReallocateBandwidth(&camera, 2000, 1), c.status);
    }
    HAL_CameraDisconnect(&camera);
}

// The requests carry the driver's layouts through a connection's life: their
// input and output sizes, the fixed words of the allocations, the header of
// register access with write data in bus order, and their order. Words the
// device gave out (handles) are checked by the device itself.
TEST_F(KernelTransportTest, RequestsCarryTheDriversLayouts) {
    constexpr std::uint16_t kPayload = 100;
    // A payload of 100 makes a slot of 116 bytes; with the thirty slots of a receive buffer that
    // comes to 3480 bytes.
    constexpr std::uint32_t kSlot = kPayload + 16, kBuffer = kSlot * kd::kSlotsPerBuffer;
    // Four different bytes, so a wrong byte order cannot go unnoticed: in bus order the host reads
    // this word as 0x04030201.
    constexpr std::uint32_t kValue = 0x01020304;
    const std::uint32_t control = cam0->AddressOf(orvacam::Block::Control);
    const std::uint32_t stream =
        cam0->AddressOf(orvacam::Block::Stream) + orvacam::kStreamControlOffset;

    HALCamera camera = ListFirst();
    // Counts the requests the listing has already sent; they are cut off below so that the
    // comparison begins with the connect.
    const std::size_t listed = Device(0).Sent().size();
    ASSERT_EQ(Connect(camera, kPayload), HAL_OK);
    std::uint32_t quadlets[2] = {};
    ASSERT_EQ(HAL_CameraReadData(camera, control, quadlets, 2), HAL_OK);
    ASSERT_EQ(HAL_CameraWriteData(camera, control + 8, &kValue, 1), HAL_OK);
    ASSERT_EQ(HAL_CameraStartStreaming(camera, stream, 1, nullptr), HAL_OK);
    // Taken while the stream is on, because the stream register value and the later channel
    // request are both compared with it.
    const std::uint32_t channel = Device(0).Channel().value_or(0xFF);
    {
        // Stopping writes a debug message; the capture keeps it out of the test's output.
        const orva::dbgout::ScopedCapture quiet;
        ASSERT_EQ(HAL_CameraStopStreaming(camera, stream), HAL_OK);
    }
    ASSERT_EQ(HAL_CameraDisconnect(&camera), HAL_OK);

    using Words = std::vector<std::optional<std::uint32_t>>;
    // The sizes are in bytes. An empty word list means that only the code and the two sizes are
    // compared.
    struct Layout {
        std::uint32_t code, in, out;
        Words words;  // leading input words; nullopt: given out by the device
    };
    const std::optional<std::uint32_t> given;
    // Nine words, 36 bytes, shared by reads and writes; only the address and the byte count vary.
    auto header = [](std::uint32_t address, std::uint32_t bytes) {
        return Words{0, 1, 0xFFC0, 0xFFFFFFFF, address, bytes, 0, 0, 0};
    };
    // The header, the value in bus order and one closing zero word make eleven words, which is the
    // 44 bytes of input; a write has no output.
    auto write = [&](std::uint32_t address, std::uint32_t value) {
        Words w = header(address, 4);
        w.insert(w.end(), {__builtin_bswap32(value), 0});
        return Layout{kd::kWrite, 44, 0, w};
    };
    Words read = header(control, 8);
    // One word after the header gives the 40 bytes of input, and the two quadlets asked for are
    // the 8 bytes of output.
    read.push_back(0);
    std::vector<Layout> expected = {
        {kd::kInUse, 4, 4, {}},
        {kd::kAllocateBandwidth, 20, 20, {kSlot, 4, 0, 0, 0}},
        {kd::kAllocateChannel, 16, 16, {4, 0, 0, 0}},
        {kd::kAllocateResources, 32, 32, {4, 65, channel, kSlot, 61, kBuffer, 0, 0}},
        {kd::kRead, 40, 8, read},
        write(control + 8, kValue),
    };
    // One request per receive buffer, sent before listening starts; the whole buffer is both input
    // and output.
    expected.insert(expected.end(), kd::kReceiveBuffers, Layout{kd::kAttachBuffer, kBuffer, kBuffer, {}});
    // The device listens before the stream register is written, so it is ready when the camera
    // starts to send. On the way down the buffers are detached and the notification thread has
    // ended before the register is cleared. The channel goes into the top byte: channel 2 would
    // give 0x02000001.
    expected.insert(expected.end(), {
        {kd::kStartListening, 12, 12, {given, 0, 0}},
        write(stream, (channel << 24) | 1),
        {kd::kStopListening, 8, 8, {given, 0}},
        {kd::kDetachBuffers, 4, 4, {given}},
        {kd::kNotificationEnds, 4, 4, {}},
        write(stream, 0),
        {kd::kFreeResources, 4, 4, {given}},
        {kd::kFreeChannel, 4, 4, {channel}},
        {kd::kFreeBandwidth, 4, 4, {given}},
        {kd::kStopRequestLoop, 4, 4, {}},
    });

    std::vector<kdevice::SentRequest> sent = Device(0).Sent();
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(listed));
    // The notification thread arms itself once, whenever it starts.
    const auto arms = std::erase_if(sent, [](const auto& r) { return r.code == kd::kArmNotification; });
    EXPECT_EQ(arms, 1u);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const Layout& e = expected[i];
        SCOPED_TRACE(::testing::Message() << "request " << i << " code " << std::hex << e.code);
        EXPECT_EQ(sent[i].code, e.code);
        EXPECT_EQ(sent[i].inBytes, e.in);
        EXPECT_EQ(sent[i].outBytes, e.out);
        // Guards the word comparison below against a request that is shorter than its layout.
        ASSERT_GE(sent[i].words.size(), e.words.size());
        for (std::size_t w = 0; w < e.words.size(); ++w) {
            // Handles differ from run to run as far as this test knows, so words without a value
            // are passed over.
            if (e.words[w]) {
                EXPECT_EQ(sent[i].words[w], *e.words[w]) << "word " << w;
            }
        }
    }
}

TEST_F(KernelTransportTest, StopWaitingReleasesAFrameWait) {
    HALCamera camera = ListFirst();
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        EXPECT_EQ(HAL_CameraWaitingForFrame(camera), HAL_OK);
        returned = true;
    });
    // The waiter may not have reached its wait yet, so the release is repeated until it reports
    // its return.
    while (!returned) {
        HAL_CameraStopWaitingForFrame(camera);
        std::this_thread::yield();
    }
    waiter.join();
}

TEST_F(KernelTransportTest, AWakeUpBeforeTheWaitIsNotLost) {
    HALCamera camera = ListFirst();
    // A frame arrived (or a close asked the thread to end) while the
    // streaming thread was busy: its next wait returns at once.
    ASSERT_EQ(HAL_CameraStopWaitingForFrame(camera), HAL_OK);
    auto first = std::async(std::launch::async, [&] { return HAL_CameraWaitingForFrame(camera); });
    // The time limit turns a lost wake-up into a failed expectation; a kept one makes the wait
    // return at once, so the 20 seconds are not normally spent.
    const bool woke = first.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!woke) HAL_CameraStopWaitingForFrame(camera);  // lets the waiting thread end
    EXPECT_TRUE(woke);
    EXPECT_EQ(first.get(), HAL_OK);

    // That wake-up is used up: the next wait lasts until the next one.
    auto second = std::async(std::launch::async, [&] { return HAL_CameraWaitingForFrame(camera); });
    // Gives the second wait a chance to return wrongly. If its thread has not started by then, the
    // check below still sees a timeout, so a slow machine cannot make it fail.
    orva::testing::LetOthersRun();
    EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // Exactly one more wake-up must be enough to end the second wait.
    EXPECT_EQ(HAL_CameraStopWaitingForFrame(camera), HAL_OK);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(second.get(), HAL_OK);
}

TEST_F(KernelTransportTest, ConnectionLimitsAreNotAnsweredByThisTransport) {
    HALCamera camera = ListFirst();
    // Arbitrary starting values that show whether the calls write anything. Both return HAL_OK and
    // leave them alone, so a caller cannot tell from the status that no limit was given.
    std::uint16_t bytes = 1234, megabits = 567;
    EXPECT_EQ(HAL_CameraFastestPacketSizeSupported(camera, &bytes), HAL_OK);
    EXPECT_EQ(HAL_CameraConnectionSpeed(camera, &megabits), HAL_OK);
    EXPECT_EQ(bytes, 1234u);
    EXPECT_EQ(megabits, 567u);
}

}  // namespace
}  // namespace hal::testing
