// Frames streamed through the kernel-driver transport at HAL level: packets
// put on the camera's isochronous channel, received into the device's slots,
// parsed by the notification thread and assembled byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "childdriver/hal/kernel_driver_contract.h"
#include "childdriver/hal/tests/kernel_transport_fixture.h"
#include "childdriver/stream/st_frame_info.h"
#include "platform/debug_output/debug_output.h"
#include "platform/sys/clock.h"
#include "platform/sys/last_error.h"

namespace hal::testing {
namespace {

using ::testing::ElementsAre;
namespace stream = orva::stream;
namespace sys = orva::sys;

constexpr std::uint8_t kStreamTag = 0x07;
constexpr std::uint16_t kStreamingVersion = 1;
constexpr std::uint32_t kSlotHeader = kd::kSlotHeaderBytes;
constexpr std::uint32_t kPacketsPerBuffer = kd::kSlotsPerBuffer;

// A node behind its own kernel-driver device that sends the packets a test
// queues, one per cycle; it accepts every register write (the stream
// register among them) and reads as zeros.
class PacketSource final : public fw::Node {
public:
    PacketSource() : rom_(fw::ConfigRom::Make(0x00A0B0, 0x00A0B00000000005ull, fw::Speed::S400)) {}
    const fw::ConfigRom& Rom() const override { return rom_; }
    fw::Status Read(std::uint64_t, std::span<std::uint8_t> out, fw::Size) override {
        std::fill(out.begin(), out.end(), 0);
        return fw::Status::Ok;
    }
    fw::Status Write(std::uint64_t, std::span<const std::uint8_t>, fw::Size) override {
        return fw::Status::Ok;
    }

    void Queue(std::uint8_t channel, std::vector<std::uint8_t> packet) {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(channel, std::move(packet));
    }
    void OnCycle(fw::CycleContext& context) override {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        sent_ = std::move(queue_.front());
        queue_.pop_front();
        context.Send(sent_.first, 0, 0, sent_.second);
    }

private:
    fw::ConfigRom rom_;
    std::mutex mutex_;
    std::deque<std::pair<std::uint8_t, std::vector<std::uint8_t>>> queue_;
    std::pair<std::uint8_t, std::vector<std::uint8_t>> sent_;
};

// The pixel bytes of frame n: a known function of frame and position.
std::vector<std::uint8_t> FrameBytes(std::uint32_t n, std::uint32_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + n * 13 + (i >> 8));
    return bytes;
}

void PutBe16(std::vector<std::uint8_t>& p, std::uint16_t v) {
    p.push_back(static_cast<std::uint8_t>(v >> 8));
    p.push_back(static_cast<std::uint8_t>(v));
}
void PutBe32(std::vector<std::uint8_t>& p, std::uint32_t v) {
    PutBe16(p, static_cast<std::uint16_t>(v >> 16));
    PutBe16(p, static_cast<std::uint16_t>(v));
}

// Streaming-version-1 packets of one 8-bit frame: the start packet carries the
// frame header and startChunk data bytes, every later one chunk bytes.
std::vector<std::vector<std::uint8_t>> EncodeFrame(std::uint32_t n, const std::vector<std::uint8_t>& data,
                                                   std::uint32_t startChunk, std::uint32_t chunk) {
    constexpr std::uint16_t kFlags = 0x0001, kFrameStart = 0x0200;
    const auto id = static_cast<std::uint16_t>(n & 0xFF);
    std::vector<std::vector<std::uint8_t>> packets;
    for (std::uint32_t offset = 0; offset < data.size();) {
        std::vector<std::uint8_t> p;
        const bool start = offset == 0;
        PutBe16(p, start ? kFlags | kFrameStart : kFlags);
        PutBe16(p, id);
        PutBe32(p, offset);
        if (start) {
            PutBe16(p, static_cast<std::uint16_t>(n));  // frame number
            p.push_back(kStreamTag);
            p.push_back(0x05);  // colour pattern
            PutBe32(p, 0x11000000 + n);  // time value
            p.push_back(0x07);  // 8-bit samples
            p.push_back(0x01);  // first field
            PutBe16(p, 0x0004);
        }
        const std::uint32_t take = std::min<std::uint32_t>(start ? startChunk : chunk,
                                                           static_cast<std::uint32_t>(data.size()) - offset);
        p.insert(p.end(), data.begin() + offset, data.begin() + offset + take);
        PutBe32(p, 0xAAAAAAAA);
        packets.push_back(std::move(p));
        offset += take;
    }
    return packets;
}

// The camera layer's side of the stream: one descriptor per starting frame,
// and a count of arrived frames to wait on.
class FrameSink {
public:
    explicit FrameSink(std::uint32_t frameBytes, std::uint8_t tag = kStreamTag,
                       std::uint32_t lineBytes = 0)
        : frameBytes_(frameBytes), tag_(tag), lineBytes_(lineBytes ? lineBytes : frameBytes) {}

    struct Frame {
        stream::tStFrameInfo info;
        std::vector<std::uint8_t> buffer;
    };

    static ::tStFrameInfo* NewFrame(void* user) {
        auto* self = static_cast<FrameSink*>(user);
        auto frame = std::make_unique<Frame>();
        frame->buffer.assign(self->frameBytes_, 0xCD);
        frame->info.pBuffer = frame->buffer.data();
        frame->info.bufferSize = frame->info.expectedBytes = self->frameBytes_;
        frame->info.lineBytes = self->lineBytes_;
        frame->info.tag = self->tag_;
        std::lock_guard lock(self->mutex_);
        self->frames_.push_back(std::move(frame));
        return reinterpret_cast<::tStFrameInfo*>(&self->frames_.back()->info);
    }
    static ::tStFrameInfo* FrameToFill(void* user) {
        auto* self = static_cast<FrameSink*>(user);
        std::lock_guard lock(self->mutex_);
        if (self->frames_.empty()) return nullptr;
        return reinterpret_cast<::tStFrameInfo*>(&self->frames_.back()->info);
    }
    static void FrameArrived(void* user) {
        auto* self = static_cast<FrameSink*>(user);
        {
            std::lock_guard lock(self->mutex_);
            ++self->arrived_;
        }
        self->changed_.notify_all();
    }

    void WaitArrived(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrived_ >= count; });
    }
    std::size_t Arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    std::vector<std::unique_ptr<Frame>>& Frames() { return frames_; }

private:
    const std::uint32_t frameBytes_;
    const std::uint8_t tag_;
    const std::uint32_t lineBytes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Frame>> frames_;
    std::size_t arrived_ = 0;
};

// Connects the first listed device and streams through the HAL.
class StreamingFixture : public KernelTransportFixture {
protected:
    void ConnectTo(FrameSink& sink, std::uint16_t payload) {
        camera = ListFirst();
        ASSERT_EQ(HAL_CameraConnect(&camera, payload, &FrameSink::FrameToFill, &FrameSink::NewFrame,
                                    &FrameSink::FrameArrived, nullptr, nullptr, &sink),
                  HAL_OK);
    }
    void ConnectAndStart(FrameSink& sink, std::uint16_t payload, std::uint16_t version = kStreamingVersion) {
        ASSERT_NO_FATAL_FAILURE(ConnectTo(sink, payload));
        ASSERT_EQ(HAL_CameraStartStreaming(camera, StreamRegister(), version, nullptr), HAL_OK);
        ASSERT_TRUE(Device().Channel().has_value());
    }
    void StopAndDisconnect() {
        EXPECT_EQ(HAL_CameraStopStreaming(camera, StreamRegister()), HAL_OK);
        EXPECT_EQ(HAL_CameraDisconnect(&camera), HAL_OK);
    }
    virtual std::uint32_t StreamRegister() const = 0;

    HALCamera camera{};
};

// Packets of the test's own making, from a source with its own device.
class KernelStreamTest : public StreamingFixture {
protected:
    static constexpr fw::NodeNumber kSourceNode = 5;
    static constexpr std::uint32_t kSourceStreamRegister = 0xF0000F04;

    KernelStreamTest() : source(std::make_shared<PacketSource>()) {
        bus->Attach(kSourceNode, source, fw::Speed::S400);
        devices = std::make_unique<kdevice::ScopedKernelDevices>();
        devices->Add(bus, kSourceNode, "\\\\?\\1394#source#5#{e262a0c7-fd57-44a1-a9d3-8806349a39da}");
    }
    std::uint32_t StreamRegister() const override { return kSourceStreamRegister; }

    // Queues the packets and steps one cycle per packet.
    void Send(const std::vector<std::vector<std::uint8_t>>& packets) {
        for (const auto& p : packets) source->Queue(*Device().Channel(), p);
        bus->StepCycles(static_cast<std::uint32_t>(packets.size()));
    }

    // Starts streaming on a device that refuses to listen.
    void StartWithoutListening(FrameSink& sink) {
        ASSERT_NO_FATAL_FAILURE(ConnectTo(sink, 100));
        Device().FailRequests(kd::kStartListening, sys::kErrorGenFailure);
        ASSERT_EQ(HAL_CameraStartStreaming(camera, StreamRegister(), kStreamingVersion, nullptr),
                  kd::kStartListeningFailed);
    }

    // Stops streaming while the virtual clock runs on, for a stop that waits
    // out the 5000 ms of a notification thread that does not report its end.
    HALStatus StopAdvancing(sys::VirtualClock& clock) {
        std::atomic<HALStatus> status{999};
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            status = HAL_CameraStopStreaming(camera, StreamRegister());
            done = true;
        });
        while (!done) {
            clock.Advance(1000 * 1000);
            std::this_thread::yield();
        }
        stopper.join();
        return status.load();
    }

    std::shared_ptr<PacketSource> source;
};

// Six packets per frame and five frames per receive buffer; more buffers than
// the transport attaches, so every buffer is parsed and attached again.
TEST_F(KernelStreamTest, FramesArriveByteExactThroughEveryReceiveBuffer) {
    constexpr std::uint32_t kFrameBytes = 3000, kChunk = 500, kPayload = 524;
    constexpr std::uint32_t kFramesPerBuffer = 5, kBuffers = kd::kReceiveBuffers + 4;
    FrameSink sink(kFrameBytes);
    ConnectAndStart(sink, kPayload);
    for (std::uint32_t b = 0; b < kBuffers; ++b) {
        std::vector<std::vector<std::uint8_t>> packets;
        for (std::uint32_t f = 0; f < kFramesPerBuffer; ++f) {
            const std::uint32_t n = b * kFramesPerBuffer + f;
            for (auto& p : EncodeFrame(n, FrameBytes(n, kFrameBytes), kChunk, kChunk)) {
                packets.push_back(std::move(p));
            }
        }
        ASSERT_EQ(packets.size(), kPacketsPerBuffer);
        Send(packets);
        // Wait until the buffer was parsed, so the device never runs short.
        sink.WaitArrived((b + 1) * kFramesPerBuffer);
    }
    StopAndDisconnect();

    ASSERT_EQ(sink.Frames().size(), kBuffers * kFramesPerBuffer);
    for (std::uint32_t n = 0; n < sink.Frames().size(); ++n) {
        const auto& frame = *sink.Frames()[n];
        SCOPED_TRACE(n);
        EXPECT_EQ(frame.info.status, stream::kStFrameComplete);
        EXPECT_EQ(frame.info.frameNumber, n);
        EXPECT_EQ(frame.info.timeValue, 0x11000000 + n);
        EXPECT_EQ(frame.buffer, FrameBytes(n, kFrameBytes));
    }
    EXPECT_EQ(Device().DroppedPackets(), 0u);
    ExpectBusResourcesFree();
}

// The device's data length of a slot is bounded before use: lengths below a
// packet's minimum or above the slot are skipped, and a length that reaches
// into the slot's last four bytes is cut to the payload part. Every packet
// here fills its slot's payload part exactly.
TEST_F(KernelStreamTest, SlotLengthsFromTheDeviceAreBounded) {
    constexpr std::uint32_t kPayload = 500, kSlot = kPayload + kd::kSlotOverheadBytes;
    constexpr std::uint32_t kRoom = kSlot - kSlotHeader;
    // Start packet: 8 + 12 + data + 4; later packets: 8 + data + 4.
    constexpr std::uint32_t kStartChunk = kRoom - 24, kChunk = kRoom - 12;
    constexpr std::uint32_t kFrameBytes = kStartChunk + 4 * kChunk;  // five packets
    struct Case {
        const char* name;
        std::uint16_t reported;
        bool assembled;
    };
    for (const Case c : {Case{"true length", 0, true},
                         Case{"slot size", static_cast<std::uint16_t>(kSlot), true},
                         Case{"just under the slot", static_cast<std::uint16_t>(kSlot - 1), true},
                         Case{"above the slot", static_cast<std::uint16_t>(kSlot + 1), false},
                         Case{"below a packet", 7, false}}) {
        SCOPED_TRACE(c.name);
        FrameSink sink(kFrameBytes);
        Device().ReportLength(c.reported == 0 ? std::nullopt : std::optional(c.reported));
        ConnectAndStart(sink, kPayload);
        std::vector<std::vector<std::uint8_t>> packets;
        for (std::uint32_t n = 0; n < 6; ++n) {
            for (auto& p : EncodeFrame(n, FrameBytes(n, kFrameBytes), kStartChunk, kChunk)) {
                ASSERT_EQ(p.size(), kRoom);
                packets.push_back(std::move(p));
            }
        }
        ASSERT_EQ(packets.size(), kPacketsPerBuffer);
        Send(packets);
        if (c.assembled) sink.WaitArrived(6);
        StopAndDisconnect();
        if (!c.assembled) {
            EXPECT_EQ(sink.Arrived(), 0u);
            continue;
        }
        ASSERT_EQ(sink.Frames().size(), 6u);
        for (std::uint32_t n = 0; n < 6; ++n) {
            EXPECT_EQ(sink.Frames()[n]->info.status, stream::kStFrameComplete);
            EXPECT_EQ(sink.Frames()[n]->buffer, FrameBytes(n, kFrameBytes));
        }
    }
}

TEST_F(KernelStreamTest, StartAndStopSpeakToTheDeviceInOrder) {
    FrameSink sink(100);
    ConnectAndStart(sink, 100);
    EXPECT_EQ(Device().CountOf(kd::kAttachBuffer), kd::kReceiveBuffers);
    EXPECT_EQ(Device().AttachedBuffers(), kd::kReceiveBuffers);
    EXPECT_TRUE(Device().Listening());
    // Starting again does nothing.
    EXPECT_EQ(HAL_CameraStartStreaming(camera, StreamRegister(), kStreamingVersion, nullptr), HAL_OK);
    EXPECT_EQ(Device().CountOf(kd::kAttachBuffer), kd::kReceiveBuffers);

    orva::dbgout::ScopedCapture output;
    const auto before = Device().Requests().size();
    EXPECT_EQ(HAL_CameraStopStreaming(camera, StreamRegister()), HAL_OK);
    EXPECT_THAT(output.Messages(), ::testing::Contains("Leaving callback loop!!!"));
    const auto requests = Device().Requests();
    std::vector<std::uint32_t> stop(requests.begin() + before, requests.end());
    // The thread arms its notification when it starts, whenever that is.
    std::erase(stop, kd::kArmNotification);
    EXPECT_EQ(Device().CountOf(kd::kArmNotification), 1u);
    EXPECT_THAT(stop, ElementsAre(kd::kStopListening, kd::kDetachBuffers, kd::kNotificationEnds, kd::kWrite));
    EXPECT_EQ(Device().AttachedBuffers(), 0u);
    EXPECT_FALSE(Device().Listening());
    EXPECT_FALSE(Device().Armed());
    // Stopping again does nothing.
    EXPECT_EQ(HAL_CameraStopStreaming(camera, StreamRegister()), HAL_OK);
    EXPECT_EQ(HAL_CameraDisconnect(&camera), HAL_OK);
}

// A driver that keeps its buffers after the detach request: after 5000 ms the
// transport cancels them, and the notification thread ends by itself.
TEST_F(KernelStreamTest, StopFailuresAreReturnedAndTheThreadStillEnds) {
    struct Case {
        const char* name;
        std::uint32_t code;
        HALStatus status;
    };
    for (const Case c : {Case{"stop listening", kd::kStopListening, kd::kStopListeningFailed},
                         Case{"detach", kd::kDetachBuffers, kd::kDetachBuffersFailed}}) {
        SCOPED_TRACE(c.name);
        sys::VirtualClock clock;
        sys::ScopedClock useClock(clock);
        FrameSink sink(100);
        ConnectAndStart(sink, 100);
        Device().FailRequests(c.code, sys::kErrorGenFailure);
        EXPECT_EQ(StopAdvancing(clock), c.status);
        EXPECT_EQ(Device().AttachedBuffers(), c.code == kd::kDetachBuffers ? kd::kReceiveBuffers : 0u);
        EXPECT_EQ(Device().CountOf(kd::kNotificationEnds), 1u);
        HAL_CameraDisconnect(&camera);
        devices = std::make_unique<kdevice::ScopedKernelDevices>();
        devices->Add(bus, kSourceNode, "source");
    }
}

TEST_F(KernelStreamTest, StartListeningFailureIsReturnedAndStopCleansUp) {
    FrameSink sink(100);
    ASSERT_NO_FATAL_FAILURE(StartWithoutListening(sink));
    EXPECT_EQ(HAL_CameraStopStreaming(camera, StreamRegister()), HAL_OK);
    EXPECT_EQ(Device().AttachedBuffers(), 0u);
    EXPECT_EQ(HAL_CameraDisconnect(&camera), HAL_OK);
}

// The buffers out with the driver keep the slots they were allocated with when
// the bandwidth is re-allocated for larger packets: when the device goes away
// they end while the stream is still on, and the notification thread parses
// them within their own bytes (ASan reports a heap overflow otherwise).
TEST_F(KernelStreamTest, BuffersKeepTheirSlotSizeAcrossABandwidthReallocation) {
    sys::VirtualClock clock;
    sys::ScopedClock useClock(clock);
    FrameSink sink(100);
    ASSERT_NO_FATAL_FAILURE(StartWithoutListening(sink));
    ASSERT_EQ(FWCameraReallocateBandwidth(&camera, 2000), HAL_OK);
    ASSERT_EQ(camera.slotBytes, 2016u);

    devices = std::make_unique<kdevice::ScopedKernelDevices>();  // the device is removed
    kd::ConnectionOf(camera)->listeningStopped.Wait();
    // The stop's and the disconnect's requests find no device; the thread is let go.
    EXPECT_EQ(StopAdvancing(clock), kd::kStopListeningFailed);
    EXPECT_EQ(HAL_CameraDisconnect(&camera), kd::kFreeResourcesFailed);
    EXPECT_EQ(sink.Arrived(), 0u);
}

// A simulated camera streaming its scene: frames of every streaming version
// arrive through the transport byte for byte as the scene defines them.
class KernelCameraStreamTest : public StreamingFixture {
protected:
    // 288 bytes: whole groups of version 0 (two 16-byte blocks, 18 data bytes).
    static constexpr std::uint32_t kWidth = 24, kHeight = 12, kX0 = 3, kY0 = 2;
    static constexpr std::uint16_t kPacketBytes = 64;
    static constexpr std::uint8_t kPsn = 5;

    std::uint32_t StreamRegister() const override {
        return cam0->AddressOf(orvacam::Block::Stream) + orvacam::kStreamControlOffset;
    }

    // A fresh camera of the streaming version at the listed camera's node.
    void UseCamera(std::uint16_t version) {
        bus->Detach(0);
        orvacam::CameraDescription d;
        d.streamingVersion = version;
        d.v0BlockQuadlets = 4;
        d.v0GroupExponent = 1;
        d.frameGapCycles = 3;
        cam0 = orvacam::AttachCamera(*bus, 0, d);
    }

    // 8-bit samples, the ROI, 10 ms at the default gain, free run, small packets.
    void Apply() {
        const std::uint32_t control = cam0->AddressOf(orvacam::Block::Control);
        const struct {
            std::uint32_t quadlet, value;
        } writes[] = {
            {orvacam::control::kFormat, std::uint32_t{kPsn} << 24},
            {orvacam::control::kRoiSize, (kWidth << 16) | kHeight},
            {orvacam::control::kRoiOrigin, (kX0 << 16) | kY0},
            {orvacam::control::kGainOffset, 1024u << 20},
            {orvacam::control::kExposureHigh, 0},
            {orvacam::control::kExposureLow, 10'000'000},
            {orvacam::control::kTrigger, 0},
            {orvacam::control::kMaxPacketSize, kPacketBytes},
        };
        for (const auto& w : writes) {
            ASSERT_EQ(HAL_CameraWriteData(camera, control + 4 * w.quadlet, &w.value, 1), HAL_OK);
        }
        const std::uint32_t commit = 1;
        ASSERT_EQ(HAL_CameraWriteData(camera, cam0->AddressOf(orvacam::Block::Command) + orvacam::kCommitOffset,
                                      &commit, 1),
                  HAL_OK);
    }

    // The scene, from its definition: level = (3X + 5Y + 7 frame) mod 256.
    static std::vector<std::uint8_t> Expected(std::uint32_t frame) {
        std::vector<std::uint8_t> out;
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                out.push_back(static_cast<std::uint8_t>(3 * (kX0 + x) + 5 * (kY0 + y) + 7 * frame));
            }
        }
        return out;
    }
};

TEST_F(KernelCameraStreamTest, SceneFramesOfEveryStreamingVersionArriveByteExact) {
    constexpr std::uint32_t kBatches = 8;  // of one receive buffer each
    for (const std::uint16_t version : {0, 1, 2}) {
        SCOPED_TRACE(version);
        UseCamera(version);
        FrameSink sink(kWidth * kHeight, kPsn, kWidth);
        ASSERT_NO_FATAL_FAILURE(ConnectTo(sink, kPacketBytes));
        Apply();
        ASSERT_EQ(HAL_CameraStartStreaming(camera, StreamRegister(), cam0->StreamingVersion(), nullptr),
                  HAL_OK);
        EXPECT_EQ(cam0->StreamChannel(), Device().Channel());
        for (std::uint32_t b = 0; b < kBatches; ++b) {
            bus->StepCycles(kPacketsPerBuffer);
            // The buffer was parsed and attached again before the next one fills.
            Device().WaitAttached(kd::kReceiveBuffers);
        }
        StopAndDisconnect();
        EXPECT_EQ(cam0->StreamChannel(), std::nullopt);

        std::uint32_t complete = 0;
        for (const auto& frame : sink.Frames()) {
            // The frame in progress at the stop was let go with no buffer size.
            if (frame->info.status != stream::kStFrameComplete || frame->info.bufferSize == 0) continue;
            ++complete;
            EXPECT_EQ(frame->buffer, Expected(frame->info.frameNumber)) << "frame " << frame->info.frameNumber;
        }
        // Up to 16 packets a frame and three fillers: at least ten frames.
        EXPECT_GE(complete, 10u);
        EXPECT_EQ(Device().DroppedPackets(), 0u);
        ExpectBusResourcesFree();
    }
}

}  // namespace
}  // namespace hal::testing
