// The FireAPI transport's receive path at HAL level: requests prepared and
// queued, packets of every streaming version assembled into frames, stop,
// unplug and the frame-ready wait, end to end on the simulated bus.
#include <algorithm>
#include <future>
#include <thread>

#include "childdriver/hal/fireapi_settings.h"
#include "childdriver/hal/tests/fireapi_test_bus.h"
#include "childdriver/hal/tests/frame_sink.h"
#include "childdriver/hal/tests/stream_source.h"
#include "common/testing/virtual_time.h"
#include "platform/sys/clock.h"

namespace hal::testing {
namespace {

using Call = fsetup::Call;

constexpr std::uint32_t kFrameBytes = 64;
constexpr std::uint8_t kTag = 7;
constexpr std::uint16_t kPayload = 100;
constexpr std::uint32_t kPacketsPerRequest = 2;

void SetPacketsPerRequest(std::optional<std::uint32_t> value) {
    orva::reg::Key key;
    ASSERT_EQ(orva::reg::Key::Create(orva::reg::Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva", key),
              orva::reg::Status::Ok);
    if (value) {
        ASSERT_EQ(key.SetDword("MaxPacketsPerRequest", *value), orva::reg::Status::Ok);
    } else {
        key.DeleteValue("MaxPacketsPerRequest");
    }
}

Bytes Pattern(std::uint8_t seed) {
    Bytes b(kFrameBytes);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(seed + i * 3);
    return b;
}

// The image as a version-2 camera sends it: turned by 180 degrees.
Bytes Turned(const Bytes& image, bool sixteenBit) {
    Bytes out(image.size());
    const std::size_t sample = sixteenBit ? 2 : 1;
    for (std::size_t i = 0; i < image.size(); i += sample) {
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(i), sample,
                    out.end() - static_cast<std::ptrdiff_t>(i + sample));
    }
    return out;
}

class FireApiReceiveTest : public FireApiBusTest {
public:
    void SetUp() override {
        FireApiBusTest::SetUp();
        SetPacketsPerRequest(kPacketsPerRequest);
        source = std::make_shared<StreamSource>(cam0);
        ASSERT_EQ(bus0->Attach(10, source, fw::Speed::S400), fw::Status::Ok);
        record = Listed(0, 0);
        ASSERT_EQ(sink.Connect(record), HAL_OK);
        ASSERT_EQ(HAL_CameraReallocateBandwidth(&record, kPayload, 1), HAL_OK);
        streamAddress = cam0->AddressOf(cam::Block::Stream) + 4;
    }
    void TearDown() override {
        HAL_CameraStopStreaming(record, streamAddress);
        EXPECT_EQ(HAL_CameraDisconnect(&record), HAL_OK);
    }

    // Sends the packets and enough filler packets after them to complete
    // every request that holds one of them.
    void Send(const std::vector<Bytes>& packets) {
        source->Queue(packets);
        bus0->StepCycles(static_cast<std::uint32_t>(packets.size()) + kPacketsPerRequest);
    }

    orva::sys::VirtualClock clock;
    orva::sys::ScopedClock scopedClock{clock};
    std::shared_ptr<StreamSource> source;
    FrameSink sink{kFrameBytes, kTag};
    HALCamera record{};
    std::uint32_t streamAddress = 0;
};

// ---- Frames of every streaming version ----------------------------------------------

struct VersionCase {
    const char* name;
    std::uint16_t version;
    std::uint8_t sampleWidthCode;
    std::uint8_t colourSent;
    std::uint8_t colourDelivered;
};

const VersionCase kVersionCases[] = {
    {"Version0", 0, 7, 5, 5},
    {"Version1", 1, 7, 5, 5},
    {"Version2EightBit", 2, 7, 5, 8},
    {"Version2SixteenBit", 2, 11, 6, 7},
};

class FireApiVersionTest : public FireApiReceiveTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(FireApiVersionTest, FramesArriveByteExactAndUpright) {
    const VersionCase& c = GetParam();
    ASSERT_EQ(HAL_CameraStartStreaming(record, streamAddress, c.version, nullptr), HAL_OK);
    ASSERT_EQ(cam0->StreamChannel(), std::optional<std::uint8_t>(0));

    const Bytes images[] = {Pattern(1), Pattern(100)};
    std::uint8_t sequence = 0;
    for (std::uint16_t n = 0; n < 2; ++n) {
        HeaderFields h;
        h.frameNumber = static_cast<std::uint16_t>(0x100 + n);
        h.tag = kTag;
        h.colourPattern = c.colourSent;
        h.sampleWidthCode = c.sampleWidthCode;
        const Bytes sent = c.version == 2 ? Turned(images[n], c.sampleWidthCode > 7) : images[n];
        Send(c.version == 0 ? Version0Packets(h, sent, 16, sequence)
                            : Version1Packets(h, sent, static_cast<std::uint8_t>(0x2A + n), 16));
    }
    ASSERT_TRUE(sink.WaitForArrivals(2));
    EXPECT_EQ(HAL_CameraStopStreaming(record, streamAddress), HAL_OK);
    const auto frames = sink.Frames();
    ASSERT_EQ(frames.size(), 2u);
    for (std::size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(frames[n].info.status, 0u);
        EXPECT_EQ(frames[n].arrivals, 1);
        EXPECT_EQ(frames[n].buffer, images[n]);
        EXPECT_EQ(frames[n].info.frameNumber, 0x100 + n);
        EXPECT_EQ(frames[n].info.colourPattern, c.colourDelivered);
    }
    EXPECT_TRUE(sink.ArrivedAtRealTimePriority());
    EXPECT_EQ(orva::sys::ProcessPriorityClass(), orva::sys::PriorityClass::Normal);
}

INSTANTIATE_TEST_SUITE_P(FireApi, FireApiVersionTest, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Requests -------------------------------------------------------------------------

TEST_F(FireApiReceiveTest, RequestsFollowThePayloadAndTheRegistry) {
    const struct {
        std::optional<std::uint32_t> registry;
        std::uint16_t payload;
        std::uint32_t packets;
        std::uint32_t recordSlotBytes;
        std::uint32_t slotBytes;
    } cases[] = {
        {std::nullopt, 100, 100, 112, 112},
        {7, 101, 7, 113, 116},
        {0, 100, 100, 112, 112},                                        // out of range
        {C1394_MAX_PACKETS_PER_REQUEST, 0, C1394_MAX_PACKETS_PER_REQUEST, 12, 12},
        {C1394_MAX_PACKETS_PER_REQUEST + 1, 100, 100, 112, 112},        // out of range
        {0xFFFFFFFF, 100, 100, 112, 112},                               // out of range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.registry.value_or(~0u - 1));
        SetPacketsPerRequest(c.registry);
        ASSERT_EQ(HAL_CameraReallocateBandwidth(&record, c.payload, 3), HAL_OK);
        EXPECT_EQ(record.slotBytes, c.recordSlotBytes);
        const fireapi::FireApiConnection& conn = Connection(record);
        for (std::uint32_t i = 0; i < fireapi::kRequestCount; ++i) {
            const C1394IsochRequest& r = conn.requests[i];
            EXPECT_EQ(conn.queue[i], &r);
            EXPECT_EQ(r.bufferLength, c.packets * c.slotBytes);
            EXPECT_EQ(r.slotQuadlets, (c.slotBytes - 4) / 4);
            EXPECT_EQ(r.tag, 3);
            EXPECT_EQ(r.channel, conn.claimedChannel);
            EXPECT_GE(conn.buffers[i].size(), r.bufferLength + 32u);
            EXPECT_EQ(r.buffer, conn.buffers[i].data());
        }
        // The channel descriptor takes the registry's word at connection, range-checked the same way.
        HALCamera other = Listed(1, 2);
        ASSERT_EQ(Connect(other), HAL_OK);
        EXPECT_EQ(Connection(other).channelDescriptor.packetsPerRequest, c.packets);
        EXPECT_EQ(HAL_CameraDisconnect(&other), HAL_OK);
    }
}

TEST_F(FireApiReceiveTest, StartFailsWhenTheRequestsCannotBeQueued) {
    const struct {
        const char* name;
        std::function<void(FireApiReceiveTest&)> before;
    } cases[] = {
        {"queue refused", [](FireApiReceiveTest&) { fsetup::InjectCallResult(Call::IsochQueue, C1394_ERROR_INVALID_PARAMETER); }},
        // A stop frees the buffers: the requests must be prepared again.
        {"not prepared since the last stop",
         [](FireApiReceiveTest& t) {
             ASSERT_EQ(HAL_CameraStartStreaming(t.record, t.streamAddress, 1, nullptr), HAL_OK);
             ASSERT_EQ(HAL_CameraStopStreaming(t.record, t.streamAddress), HAL_OK);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before(*this);
        EXPECT_EQ(HAL_CameraStartStreaming(record, streamAddress, 1, nullptr), HAL_ERR_QUEUE);
        // The flag and the thread stay until the stop ends them.
        EXPECT_TRUE(Connection(record).streaming.load());
        EXPECT_EQ(HAL_CameraStopStreaming(record, streamAddress), HAL_OK);
        EXPECT_FALSE(Connection(record).completionThread.has_value());
        ASSERT_EQ(HAL_CameraReallocateBandwidth(&record, kPayload, 1), HAL_OK);
    }
}

TEST_F(FireApiReceiveTest, APacketLongerThanItsSlotIsCutToTheSlot) {
    // Slots of 20 + 12 bytes hold 28 bytes of a packet: the 40-byte frame start
    // loses its trailer and is ignored; the 28-byte packets after it fit.
    ASSERT_EQ(HAL_CameraReallocateBandwidth(&record, 20, 1), HAL_OK);
    ASSERT_EQ(HAL_CameraStartStreaming(record, streamAddress, 1, nullptr), HAL_OK);
    HeaderFields h;
    Send(Version1Packets(h, Pattern(1), 0x2A, 16));
    // A frame that fits follows, so the stream is known to be parsed up to here.
    Send(Version1Packets(h, Bytes{1, 2, 3, 4}, 0x2B, 4));
    ASSERT_TRUE(sink.WaitForFrames(1));
    ASSERT_EQ(HAL_CameraStopStreaming(record, streamAddress), HAL_OK);  // the assembler lets go of the frame
    EXPECT_EQ(sink.Frames().size(), 1u);
    EXPECT_TRUE(sink.Arrived().empty());
}

// ---- Stop, unplug, re-queue failure -----------------------------------------------------

TEST_F(FireApiReceiveTest, StopDetachesTheFrameInProgressAndFreesTheBuffers) {
    ASSERT_EQ(HAL_CameraStartStreaming(record, streamAddress, 1, nullptr), HAL_OK);
    EXPECT_EQ(HAL_CameraStartStreaming(record, streamAddress, 1, nullptr), HAL_OK);  // already streaming
    HeaderFields h;
    const auto packets = Version1Packets(h, Pattern(1), 0x2A, 16);
    Send({packets[0], packets[1]});
    ASSERT_TRUE(sink.WaitForFrames(1));

    // No time passes on the clock: the stop does not wait for the thread's time-out.
    EXPECT_EQ(HAL_CameraStopStreaming(record, streamAddress), HAL_OK);
    EXPECT_EQ(cam0->StreamChannel(), std::nullopt);
    const auto frames = sink.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].info.bufferSize, 0u);
    EXPECT_EQ(frames[0].arrivals, 0);
    const fireapi::FireApiConnection& conn = Connection(record);
    EXPECT_FALSE(conn.completionThread.has_value());
    for (const auto& buffer : conn.buffers) EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(HAL_CameraStopStreaming(record, streamAddress), HAL_OK);  // not streaming

    // Prepared again, the same connection streams again.
    ASSERT_EQ(HAL_CameraReallocateBandwidth(&record, kPayload, 1), HAL_OK);
    ASSERT_EQ(HAL_CameraStartStreaming(record, streamAddress, 1, nullptr), HAL_OK);
    Send(Version1Packets(h, Pattern(9), 0x2B, 16));
    ASSERT_TRUE(sink.WaitForArrivals(1));
    EXPECT_EQ(sink.Frames().back().buffer, Pattern(9));
}

TEST_F(FireApiReceiveTest, AnUnpluggedCameraIsReportedByEveryQueuedRequestAndItsStopFails) {
    ASSERT_EQ(HAL_CameraStartStreaming(record, streamAddress, 1, nullptr), HAL_OK);
    ASSERT_TRUE(bus0->Detach(0));
    // Each request queued at the removal completes with the removal status.
    ASSERT_TRUE(sink.WaitForRemovals(fireapi::kRequestCount));
    bus0->StepCycles(4);
    EXPECT_EQ(sink.Removals(), static_cast<int>(fireapi::kRequestCount));
    // The camera no longer answers the stop; the stream ends on this side all the same.
    EXPECT_EQ(HAL_CameraStopStreaming(record, streamAddress), HAL_ERR_TRANSFER);
    EXPECT_FALSE(Connection(record).streaming.load());
    EXPECT_FALSE(Connection(record).completionThread.has_value());
    EXPECT_EQ(HAL_CameraDisconnect(&record), HAL_OK);
    EXPECT_FALSE(table.InUse(0, 0));
}

TEST_F(FireApiReceiveTest, TheCompletionThreadEndsWhenARequestCannotBeQueuedAgain) {
    // The start queues the ten requests; the first re-queue fails.
    fsetup::InjectCallResult(Call::IsochQueue, C1394_ERROR_INVALID_PARAMETER, 1, 1);
    ASSERT_EQ(HAL_CameraStartStreaming(record, streamAddress, 1, nullptr), HAL_OK);
    Send({});
    const fireapi::FireApiConnection& conn = Connection(record);
    for (int i = 0; i < 1000 && conn.completionResult.load() == HAL_OK; ++i) orva::testing::LetOthersRun();
    EXPECT_EQ(conn.completionResult.load(), HAL_ERR_REQUEUE);
    EXPECT_EQ(HAL_CameraStopStreaming(record, streamAddress), HAL_OK);
}

// ---- The frame-ready wait ------------------------------------------------------------------

TEST_F(FireApiReceiveTest, AFrameThatArrivesBeforeTheWaitIsNotLost) {
    ASSERT_EQ(HAL_CameraStartStreaming(record, streamAddress, 1, nullptr), HAL_OK);
    Send(Version1Packets(HeaderFields{}, Pattern(1), 0x2A, 16));
    ASSERT_TRUE(sink.WaitForArrivals(1));

    // The streaming thread comes to its wait only now: the arrival still wakes it.
    auto first = std::async(std::launch::async, [&] { return HAL_CameraWaitingForFrame(record); });
    ASSERT_EQ(first.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(first.get(), HAL_OK);

    // That arrival is used up: the next wait lasts until the next wake-up.
    auto second = std::async(std::launch::async, [&] { return HAL_CameraWaitingForFrame(record); });
    orva::testing::LetOthersRun();
    EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(HAL_CameraStopWaitingForFrame(record), HAL_OK);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(second.get(), HAL_OK);
}

}  // namespace
}  // namespace hal::testing
