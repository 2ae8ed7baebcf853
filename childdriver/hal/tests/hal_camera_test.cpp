/*
 * Checks how the HAL's camera calls pick a transport from the word in the camera record, and what
 * they settle themselves before any transport is reached. Two fake transports stand in the
 * kernel-driver and FireAPI places, log the calls they get and answer 100 and 101, so a returned
 * status shows who answered. The per-camera calls are run from one shared table, while the listing
 * tests use a derived fixture that also owns the returned array.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "childdriver/hal/hal.h"
#include "childdriver/hal/hal_transport.h"
#include "childdriver/hal/tests/fake_transport.h"

using hal::ScopedTransport;
using hal::testing::FakeTransport;
using Calls = std::vector<std::string>;

namespace {

// These two stand in as callbacks whose addresses the connect test compares after the hand-over.
tStFrameInfo* NoFrame(void*) { return nullptr; }
void Notify(void*) {}

struct CameraCall {
    const char* name;
    // Takes the record by non-const reference because connecting, disconnecting and reallocating
    // bandwidth need a pointer to it, and connecting writes to it.
    std::function<HALStatus(HALCamera&)> invoke;
};

// Each name must match the string the fake transport logs for that call, since the routing test
// compares the two directly.
const std::vector<CameraCall>& CameraCalls() {
    // Static storage lets the captureless lambdas below use the array, and keeps it alive for as
    // long as the table.
    static std::uint32_t quadlets[4] = {1, 2, 3, 4};
    static const std::vector<CameraCall> calls = {
        {"Connect",
         [](HALCamera& c) {
             return HAL_CameraConnect(&c, 100, NoFrame, NoFrame, Notify, Notify, Notify, &c);
         }},
        {"Disconnect", [](HALCamera& c) { return HAL_CameraDisconnect(&c); }},
        {"WriteData", [](HALCamera& c) { return HAL_CameraWriteData(c, 0x100, quadlets, 4); }},
        {"ReadData", [](HALCamera& c) { return HAL_CameraReadData(c, 0x100, quadlets, 4); }},
        {"StartStreaming",
         [](HALCamera& c) { return HAL_CameraStartStreaming(c, 0x204, 2, nullptr); }},
        {"StopStreaming", [](HALCamera& c) { return HAL_CameraStopStreaming(c, 0x204); }},
        {"WaitingForFrame", [](HALCamera& c) { return HAL_CameraWaitingForFrame(c); }},
        {"StopWaitingForFrame", [](HALCamera& c) { return HAL_CameraStopWaitingForFrame(c); }},
        {"FastestPacketSizeSupported",
         [](HALCamera& c) {
             std::uint16_t bytes = 0;
             return HAL_CameraFastestPacketSizeSupported(c, &bytes);
         }},
        {"ConnectionSpeed",
         [](HALCamera& c) {
             std::uint16_t mbps = 0;
             return HAL_CameraConnectionSpeed(c, &mbps);
         }},
        {"ReallocateBandwidth",
         [](HALCamera& c) { return HAL_CameraReallocateBandwidth(&c, 512, 1); }},
    };
    return calls;
}

HALCamera Record(std::uint32_t transport) {
    HALCamera camera{};
    camera.transport = transport;
    // A recognisable filler, so a test can tell whether connecting replaced the slot size or left
    // it alone.
    camera.slotBytes = 0xABCD;
    return camera;
}

}  // namespace

class HalCameraTest : public ::testing::Test {
protected:
    // The fakes are declared before their registrations, so they are destroyed after them and no
    // registration outlives its transport.
    FakeTransport kernelDriver{100};
    FakeTransport fireApi{101};
    ScopedTransport kd{HAL_TRANSPORT_KERNEL_DRIVER, &kernelDriver};
    ScopedTransport fa{HAL_TRANSPORT_FIREAPI, &fireApi};
};

TEST_F(HalCameraTest, EachCallGoesToTheTransportTheRecordNames) {
    // Words 0 and 1 each reach one transport and bring back its status. Any other word, tried here
    // with 2 and the largest value, reaches none and still gives HAL_OK.
    struct Case {
        std::uint32_t word;
        FakeTransport* target;  // null: no transport is called
        HALStatus expected;
    } cases[] = {{0, &kernelDriver, 100},
                 {1, &fireApi, 101},
                 {2, nullptr, HAL_OK},
                 {0xFFFFFFFFu, nullptr, HAL_OK}};
    for (const auto& c : cases) {
        for (const auto& call : CameraCalls()) {
            SCOPED_TRACE(std::to_string(c.word) + " " + call.name);
            kernelDriver.calls.clear();
            fireApi.calls.clear();
            // A fresh record for each call, because connecting changes the slot size in it.
            HALCamera camera = Record(c.word);
            EXPECT_EQ(call.invoke(camera), c.expected);
            const Calls expectedCalls = c.target ? Calls{call.name} : Calls{};
            // With no target, this line picks the FireAPI log and the last check picks the kernel
            // driver's, so both are shown to be empty.
            EXPECT_EQ(c.target == &kernelDriver ? kernelDriver.calls : fireApi.calls,
                      expectedCalls);
            EXPECT_TRUE((c.target == &kernelDriver ? fireApi.calls : kernelDriver.calls).empty());
        }
    }
}

TEST_F(HalCameraTest, ConnectSetsTheSlotSizeFirstAndHandsOnTheCallbacks) {
    HALCamera camera = Record(HAL_TRANSPORT_FIREAPI);
    int user = 0;
    HAL_CameraConnect(&camera, 100, NoFrame, NoFrame, Notify, Notify, Notify, &user);
    // The size the transport saw during its own connect call, which proves the record was updated
    // beforehand: 100 bytes asked for become a slot of 116, 16 more.
    EXPECT_EQ(fireApi.slotBytesAtConnect, 116u);
    EXPECT_EQ(camera.slotBytes, 116u);
    EXPECT_EQ(fireApi.callbacks.frameToFill, &NoFrame);
    EXPECT_EQ(fireApi.callbacks.cameraRemoved, &Notify);
    EXPECT_EQ(fireApi.callbacks.user, &user);

    // Word 5 names no transport, so connecting reports HAL_OK but must leave the record's slot
    // size as it was.
    HALCamera other = Record(5);
    EXPECT_EQ(HAL_CameraConnect(&other, 100, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              HAL_OK);
    EXPECT_EQ(other.slotBytes, 0xABCDu);
}

TEST_F(HalCameraTest, ATransportThatIsNotBuiltFailsLikeAnUnlistedDevice) {
    // A known word with nothing registered is an error, unlike an unknown word, which gives
    // HAL_OK.
    ScopedTransport none(HAL_TRANSPORT_KERNEL_DRIVER, nullptr);
    for (const auto& call : CameraCalls()) {
        SCOPED_TRACE(call.name);
        HALCamera camera = Record(HAL_TRANSPORT_KERNEL_DRIVER);
        EXPECT_EQ(call.invoke(camera), HAL_ERR_CONNECT);
    }
}

TEST_F(HalCameraTest, MissingRecordsAndBuffersAreRefusedBeforeTheTransport) {
    EXPECT_EQ(HAL_CameraConnect(nullptr, 100, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              HAL_ERR_CONNECT);
    EXPECT_EQ(HAL_CameraDisconnect(nullptr), HAL_ERR_CONNECT);
    EXPECT_EQ(HAL_CameraReallocateBandwidth(nullptr, 100, 0), HAL_ERR_CONNECT);
    const HALCamera camera = Record(HAL_TRANSPORT_FIREAPI);
    EXPECT_EQ(HAL_CameraReadData(camera, 0, nullptr, 1), HAL_ERR_TRANSFER);
    EXPECT_EQ(HAL_CameraWriteData(camera, 0, nullptr, 1), HAL_ERR_TRANSFER);
    // Has to come before the calls below, which do reach the transport and are logged.
    EXPECT_TRUE(fireApi.calls.empty());
    // A null buffer is refused only when the count is not zero; with a count of 0 the call goes
    // through and the fake's 101 comes back.
    EXPECT_EQ(HAL_CameraReadData(camera, 0, nullptr, 0), 101u);
    EXPECT_EQ(HAL_CameraFastestPacketSizeSupported(camera, nullptr), 101u);
    EXPECT_EQ(HAL_CameraConnectionSpeed(camera, nullptr), 101u);
}

TEST_F(HalCameraTest, SpeedQueriesPassTheTransportsAnswerOn) {
    const HALCamera camera = Record(HAL_TRANSPORT_FIREAPI);
    std::uint16_t bytes = 0, mbps = 0;
    HAL_CameraFastestPacketSizeSupported(camera, &bytes);
    HAL_CameraConnectionSpeed(camera, &mbps);
    EXPECT_EQ(bytes, 5000);
    EXPECT_EQ(mbps, 400);
}

// A transport with only the calls every transport must have.
class PlainTransport : public FakeTransport {
public:
    // The qualified call skips the fake's override and runs the base class's default, which is
    // what the next test examines.
    HALStatus FastestPacketSizeSupported(const HALCamera& c, std::uint16_t& b) override {
        return Transport::FastestPacketSizeSupported(c, b);
    }
    HALStatus ConnectionSpeed(const HALCamera& c, std::uint16_t& m) override {
        return Transport::ConnectionSpeed(c, m);
    }
};

TEST_F(HalCameraTest, WithoutConnectionLimitsTheOutputsStayUntouched) {
    PlainTransport plain;
    ScopedTransport kdPlain(HAL_TRANSPORT_KERNEL_DRIVER, &plain);
    const HALCamera camera = Record(HAL_TRANSPORT_KERNEL_DRIVER);
    // Non-zero starting values, so that clearing an output would show up as well as filling it.
    std::uint16_t bytes = 77, mbps = 88;
    EXPECT_EQ(HAL_CameraFastestPacketSizeSupported(camera, &bytes), HAL_OK);
    EXPECT_EQ(HAL_CameraConnectionSpeed(camera, &mbps), HAL_OK);
    EXPECT_EQ(bytes, 77);
    EXPECT_EQ(mbps, 88);
}

TEST_F(HalCameraTest, RegisteringTheAsyncWriteCallbackIsAcceptedForAnyRecord) {
    HALCamera camera = Record(HAL_TRANSPORT_FIREAPI);
    EXPECT_EQ(HAL_CameraRegisterAsyncWriteCallback(&camera, 0xFA000000, 4, nullptr), HAL_OK);
    EXPECT_EQ(HAL_CameraRegisterAsyncWriteCallback(nullptr, 0xFA000000, 4, nullptr), HAL_OK);
    EXPECT_TRUE(fireApi.calls.empty());
}

TEST_F(HalCameraTest, OnlyWordsZeroAndOneTakeARegistration) {
    FakeTransport stray;
    // The refused registration must also leave the one for word 1 in place, as the last check
    // shows.
    EXPECT_EQ(hal::RegisterTransport(2, &stray), nullptr);
    EXPECT_EQ(hal::TransportFor(2), nullptr);
    EXPECT_EQ(hal::TransportFor(HAL_TRANSPORT_FIREAPI), &fireApi);
}

class HalCameraListTest : public HalCameraTest {
protected:
    HALCamera* list = nullptr;
    std::uint32_t count = 0;
    // Runs even when an ASSERT ends a test early, and also with a null list after a failed
    // listing.
    void TearDown() override { HAL_MemoryFree(list); }

    static HALCamera Listed(std::uint32_t index) {
        HALCamera c{};
        c.index = index;
        c.transport = HAL_TRANSPORT_FIREAPI;
        c.modelWord = 0x00120000u + index;
        return c;
    }
};

TEST_F(HalCameraListTest, ListsTheFireApiCamerasAfterPreparingEveryTransport) {
    fireApi.listing = {Listed(0), Listed(1)};
    ASSERT_EQ(HAL_CameraGetList(&list, 0xE0010038, 0xE0001138, 10, &count), HAL_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(list[1].modelWord, 0x00120001u);
    EXPECT_EQ(list[1].transport, 1u);
    // Both transports are prepared, but only FireAPI is asked for cameras. The logs are separate,
    // so the order between the two transports is not checked.
    EXPECT_EQ(kernelDriver.calls, (Calls{"PrepareListing"}));
    EXPECT_EQ(fireApi.calls, (Calls{"PrepareListing", "ListCameras"}));
}

TEST_F(HalCameraListTest, NeverListsMoreThanTheMaximum) {
    fireApi.listing = {Listed(0), Listed(1), Listed(2)};
    ASSERT_EQ(HAL_CameraGetList(&list, 0xE0010038, 0xE0001138, 2, &count), HAL_OK);
    // The limit is handed down to the transport, besides holding for the result: three cameras on
    // offer, two returned.
    EXPECT_EQ(fireApi.listedMaxCount, 2u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(list[1].index, 1u);
}

TEST_F(HalCameraListTest, AFailedListingLeavesTheOutputsAlone) {
    fireApi.listing = {Listed(0)};
    fireApi.listStatus = 6;
    count = 99;
    EXPECT_EQ(HAL_CameraGetList(&list, 0xE0010038, 0xE0001138, 10, &count), HAL_ERR_CONNECT);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 99u);
}

TEST_F(HalCameraListTest, WithoutTheFireApiTransportNoCameraIsListed) {
    ScopedTransport none(HAL_TRANSPORT_FIREAPI, nullptr);
    count = 99;
    ASSERT_EQ(HAL_CameraGetList(&list, 0xE0010038, 0xE0001138, 10, &count), HAL_OK);
    EXPECT_EQ(count, 0u);
    // An empty listing still hands out an array, which the caller has to free like any other.
    EXPECT_NE(list, nullptr);
    EXPECT_EQ(HAL_CameraGetList(nullptr, 0, 0, 10, &count), HAL_ERR_CONNECT);
    EXPECT_EQ(HAL_CameraGetList(&list, 0, 0, 10, nullptr), HAL_ERR_CONNECT);
}
