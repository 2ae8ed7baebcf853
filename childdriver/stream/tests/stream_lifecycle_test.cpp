// The assembler across stream start and stop, and with a camera side that
// takes no frame, gives no buffer, gives no callbacks or overwrites a buffer
// while it is parsed.
#include <gtest/gtest.h>

#include "childdriver/stream/tests/golden_packets.h"
#include "childdriver/stream/tests/stream_test_camera.h"

namespace orva::stream::testing {
namespace {

class StreamLifecycle : public ::testing::Test {
protected:
    // Feeds a copy: the assembler converts and clears bytes in place.
    void Feed(const Bytes& packet) {
        buffer_ = packet;
        assembler_.Feed(buffer_.data(), static_cast<uint32_t>(buffer_.size()));
    }

    StreamAssembler assembler_;
    StreamTestCamera camera_{Progressive(8)};
    Bytes buffer_;
};

TEST_F(StreamLifecycle, DetachAtStopInvalidatesFrameInProgressWithoutCallback) {
    camera_.Attach(assembler_);
    assembler_.Start(1);
    Feed(kV1Start);
    assembler_.Detach();
    Feed(kV1Rest);

    ASSERT_EQ(camera_.Frames().size(), 1u);
    const auto& detached = *camera_.Frames()[0];
    EXPECT_EQ(detached.info.bufferSize, 0u);
    EXPECT_EQ(detached.arrivals, 0);
    EXPECT_EQ(detached.buffer, (Bytes{1, 2, 3, 4, kUntouched, kUntouched, kUntouched, kUntouched}));

    // The next stream assembles afresh.
    assembler_.Start(1);
    Feed(kV1Start);
    Feed(kV1Rest);
    ASSERT_EQ(camera_.Frames().size(), 2u);
    EXPECT_EQ(camera_.Frames()[1]->arrivals, 1);
    EXPECT_EQ(camera_.Frames()[1]->buffer, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(StreamLifecycle, UnknownStreamingVersionIgnoresPackets) {
    camera_.Attach(assembler_);
    assembler_.Start(3);
    Feed(kV1Start);
    Feed(kV0FirstGroup);
    EXPECT_TRUE(camera_.Frames().empty());
}

TEST_F(StreamLifecycle, ConnectionWithoutCallbacksParsesSafely) {
    assembler_.Initialise(nullptr, nullptr, nullptr, nullptr, nullptr);
    assembler_.Start(0);
    Feed(kV0FirstGroup);
    Feed(kV0SecondGroup);
    assembler_.Start(1);
    Feed(kV1Start);
    Feed(kV1Rest);
    assembler_.Detach();
}

TEST_F(StreamLifecycle, FrameRefusedByCameraIsNotAssembled) {
    struct Refusal {
        const char* name;
        bool takesFrames;
        bool fillsFrames;
    };
    for (const Refusal r : {Refusal{"no fresh descriptor", false, true}, Refusal{"nothing to fill", true, false}}) {
        SCOPED_TRACE(r.name);
        StreamAssembler assembler;
        StreamTestCamera camera(Progressive(8));
        camera.takesFrames = r.takesFrames;
        camera.fillsFrames = r.fillsFrames;
        camera.Attach(assembler);
        assembler.Start(1);
        for (const Bytes& packet : {kV1Start, kV1Rest}) {
            Bytes copy = packet;
            assembler.Feed(copy.data(), static_cast<uint32_t>(copy.size()));
        }
        for (const auto& frame : camera.Frames()) {
            EXPECT_EQ(frame->arrivals, 0);
            EXPECT_EQ(frame->buffer, Fill(8, kUntouched));
        }
    }
}

TEST_F(StreamLifecycle, Version2FrameWithoutABufferArrivesWithNothingTurned) {
    // The data has nowhere to go, yet the frame counts as complete: turning it
    // must not touch the missing buffer.
    camera_.givesBuffers = false;
    camera_.Attach(assembler_);
    assembler_.Start(2);
    Feed(kV1Start);
    Feed(kV1Rest);
    ASSERT_EQ(camera_.Frames().size(), 1u);
    const StreamTestCamera::Frame& frame = *camera_.Frames()[0];
    EXPECT_EQ(frame.arrivals, 1);
    EXPECT_EQ(frame.info.status, kStFrameComplete);
    EXPECT_EQ(frame.info.colourPattern, 8u) << "the pattern of the turned image";
    EXPECT_EQ(frame.buffer, Fill(8, kUntouched));
}

TEST_F(StreamLifecycle, BufferOverwrittenWhileParsedReportsOverrunAndLetsFrameGo) {
    // Frame A opening at block sequence number 0x08.
    const Bytes firstGroupAt08 = Cat({{0x00, 0x04, 0x80, 0x08}, Bytes(kV0FirstGroup.begin() + 4, kV0FirstGroup.end())});
    // The packet word the controller writes next, still in bus order.
    const Bytes nextPacketWord = {0x00, 0x04, 0x80, 0x0C};
    camera_.Attach(assembler_);
    assembler_.Start(0);
    // The controller overwrites the buffer while the frame header is handled.
    camera_.onNewFrame = [&] { std::copy(nextPacketWord.begin(), nextPacketWord.end(), buffer_.begin()); };
    Feed(firstGroupAt08);
    camera_.onNewFrame = nullptr;
    EXPECT_EQ(camera_.Overruns(), 1);

    // The frame is let go without a callback; the rest of it finds no frame.
    Feed(kV0SecondGroup);
    ASSERT_EQ(camera_.Frames().size(), 1u);
    EXPECT_EQ(camera_.Frames()[0]->arrivals, 0);
    EXPECT_EQ(camera_.Frames()[0]->buffer, (Bytes{1, 2, 3, 4, kUntouched, kUntouched, kUntouched, kUntouched}));
    EXPECT_EQ(camera_.Overruns(), 1);
}

}  // namespace
}  // namespace orva::stream::testing
