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

// A node that sends the packets a test queues, one per cycle, on the channel
// the transport's device was given.
class PacketSource final : public fw::Node {
public:
    PacketSource() : rom_(fw::ConfigRom::Make(0x00A0B0, 0x00A0B00000000005ull, fw::Speed::S400)) {}
    const fw::ConfigRom& Rom() const override { return rom_; }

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
    explicit FrameSink(std::uint32_t frameBytes) : frameBytes_(frameBytes) {}

    struct Frame {
        stream::tStFrameInfo info;
        std::vector<std::uint8_t> buffer;
    };

    static ::tStFrameInfo* NewFrame(void* user) {
        auto* self = static_cast<FrameSink*>(user);
        auto frame = std::make_unique<Frame>();
        frame->buffer.assign(self->frameBytes_, 0xCD);
        frame->info.pBuffer = frame->buffer.data();
        frame->info.bufferSize = frame->info.expectedBytes = frame->info.lineBytes = self->frameBytes_;
        frame->info.tag = kStreamTag;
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
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Frame>> frames_;
    std::size_t arrived_ = 0;
};

class KernelStreamTest : public KernelTransportFixture {
protected:
    KernelStreamTest() : source(std::make_shared<PacketSource>()) {
        bus->Attach(5, source, fw::Speed::S400);
    }

    void ConnectAndStart(FrameSink& sink, std::uint16_t payload) {
        camera = ListFirst();
        ASSERT_EQ(HAL_CameraConnect(&camera, payload, &FrameSink::FrameToFill, &FrameSink::NewFrame,
                                    &FrameSink::FrameArrived, nullptr, nullptr, &sink),
                  HAL_OK);
        ASSERT_EQ(HAL_CameraStartStreaming(camera, StreamRegister(), kStreamingVersion, nullptr),
                  HAL_OK);
        ASSERT_TRUE(Device().Channel().has_value());
    }
    void StopAndDisconnect() {
        EXPECT_EQ(HAL_CameraStopStreaming(camera, StreamRegister()), HAL_OK);
        EXPECT_EQ(HAL_CameraDisconnect(&camera), HAL_OK);
    }
    std::uint32_t StreamRegister() const { return cam0->AddressOf(orvacam::Block::Stream) + 4; }

    // Queues the packets and steps one cycle per packet.
    void Send(const std::vector<std::vector<std::uint8_t>>& packets) {
        for (const auto& p : packets) source->Queue(*Device().Channel(), p);
        bus->StepCycles(static_cast<std::uint32_t>(packets.size()));
    }

    std::shared_ptr<PacketSource> source;
    HALCamera camera{};
};

// Six packets per frame and five frames per receive buffer; more buffers than
// the transport attaches, so every buffer is parsed and attached again.
TEST_F(KernelStreamTest, FramesArriveByteExactThroughEveryReceiveBuffer) {
    constexpr std::uint32_t kFrameBytes = 3000, kChunk = 500, kPayload = 524;
    constexpr std::uint32_t kFramesPerBuffer = 5, kBuffers = kd::kReceiveBuffers + 4;
    FrameSink sink(kFrameBytes);
    ConnectAndStart(sink, kPayload);
    EXPECT_EQ(cam0->StreamChannel(), Device().Channel());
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
    EXPECT_EQ(cam0->StreamChannel(), std::nullopt);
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

    ::testing::internal::CaptureStdout();
    const auto before = Device().Requests().size();
    EXPECT_EQ(HAL_CameraStopStreaming(camera, StreamRegister()), HAL_OK);
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), ::testing::HasSubstr("Leaving callback loop!!!\n"));
    const auto requests = Device().Requests();
    std::vector<std::uint32_t> stop(requests.begin() + before, requests.end());
    // The thread arms its notification when it starts, whenever that is.
    std::erase(stop, kd::kArmNotification);
    EXPECT_EQ(Device().CountOf(kd::kArmNotification), 1u);
    EXPECT_THAT(stop, ElementsAre(kd::kStopListening, kd::kDetachBuffers, kd::kNotificationEnds, kd::kWrite));
    EXPECT_EQ(Device().AttachedBuffers(), 0u);
    EXPECT_FALSE(Device().Listening());
    EXPECT_FALSE(Device().Armed());
    EXPECT_EQ(cam0->StreamChannel(), std::nullopt);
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
        EXPECT_EQ(status.load(), c.status);
        EXPECT_EQ(Device().AttachedBuffers(), c.code == kd::kDetachBuffers ? kd::kReceiveBuffers : 0u);
        EXPECT_EQ(cam0->StreamChannel(), std::nullopt);
        EXPECT_EQ(Device().CountOf(kd::kNotificationEnds), 1u);
        HAL_CameraDisconnect(&camera);
        devices = std::make_unique<kdevice::ScopedKernelDevices>(host);
    }
}

TEST_F(KernelStreamTest, StartListeningFailureIsReturnedAndStopCleansUp) {
    FrameSink sink(100);
    camera = ListFirst();
    ASSERT_EQ(HAL_CameraConnect(&camera, 100, &FrameSink::FrameToFill, &FrameSink::NewFrame,
                                &FrameSink::FrameArrived, nullptr, nullptr, &sink),
              HAL_OK);
    Device().FailRequests(kd::kStartListening, sys::kErrorGenFailure);
    EXPECT_EQ(HAL_CameraStartStreaming(camera, StreamRegister(), kStreamingVersion, nullptr),
              kd::kStartListeningFailed);
    EXPECT_EQ(cam0->StreamChannel(), std::nullopt);
    EXPECT_EQ(HAL_CameraStopStreaming(camera, StreamRegister()), HAL_OK);
    EXPECT_EQ(Device().AttachedBuffers(), 0u);
    EXPECT_EQ(HAL_CameraDisconnect(&camera), HAL_OK);
}

}  // namespace
}  // namespace hal::testing
