/*
 * Plays the camera side for the stream tests and runs table-driven cases against it. The assembler
 * calls back through static functions that receive the camera as their user pointer: one makes a
 * descriptor with its own pixel buffer, another hands out the newest one to be filled, and the
 * arrival callback counts against whichever was handed out last. RunStreamCase attaches a fresh
 * camera, starts the assembler, feeds the packets and then compares the descriptors made, in
 * order, with the expected outcomes.
 */
#include "childdriver/stream/tests/stream_test_camera.h"

#include <gtest/gtest.h>

namespace orva::stream::testing {

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes Fill(size_t n, uint8_t v) { return Bytes(n, v); }

FrameGeometry Progressive(uint32_t bytes) { return FrameGeometry{bytes, bytes, bytes, 0}; }

// The expected bytes cover one field: 4 lines of 2 bytes give an 8-byte buffer but 4 expected
// bytes, as each field brings half the lines.
FrameGeometry Interlaced(uint32_t lines, uint32_t lineBytes) {
    const uint32_t size = lines * lineBytes;
    return FrameGeometry{size, size / 2, lineBytes, 1};
}

StreamTestCamera::StreamTestCamera(FrameGeometry geometry) : geometry_(geometry) {}

void StreamTestCamera::Attach(StreamAssembler& assembler) {
    // The camera's own address is the user pointer, so the camera must not move or die while
    // packets are fed.
    assembler.Initialise(&FrameToFill, &NewFrame, &FrameArrived, &Overrun, this);
}

tStFrameInfo* StreamTestCamera::NewFrame(void* user) {
    auto* self = static_cast<StreamTestCamera*>(user);
    if (self->onNewFrame) {
        self->onNewFrame();
    }
    if (!self->takesFrames) {
        return nullptr;
    }
    // Each Frame has its own heap allocation, so pointers to its info stay valid when frames_
    // grows.
    auto frame = std::make_unique<Frame>();
    frame->buffer.assign(self->geometry_.bufferSize, kUntouched);
    tStFrameInfo& info = frame->info;
    info.pBuffer = self->givesBuffers ? frame->buffer.data() : nullptr;
    info.bufferSize = self->geometry_.bufferSize;
    info.expectedBytes = self->geometry_.expectedBytes;
    info.tag = kStreamTag;
    info.interlaced = self->geometry_.interlaced;
    info.lineBytes = self->geometry_.lineBytes;
    self->frames_.push_back(std::move(frame));
    return &self->frames_.back()->info;
}

tStFrameInfo* StreamTestCamera::FrameToFill(void* user) {
    auto* self = static_cast<StreamTestCamera*>(user);
    if (!self->fillsFrames || self->frames_.empty()) {
        return nullptr;
    }
    // Making a newer descriptor leaves filling_ alone, so an arrival reported before the newer one
    // is fetched here still counts for the older.
    self->filling_ = self->frames_.back().get();
    return &self->filling_->info;
}

void StreamTestCamera::FrameArrived(void* user) {
    auto* self = static_cast<StreamTestCamera*>(user);
    ASSERT_NE(self->filling_, nullptr) << "a frame arrived that was never being filled";
    ++self->filling_->arrivals;
}

void StreamTestCamera::Overrun(void* user) { ++static_cast<StreamTestCamera*>(user)->overruns_; }

std::string StreamCaseName(const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; }

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

void RunStreamCase(const StreamCase& c) {
    SCOPED_TRACE(c.name);
    StreamAssembler assembler;
    StreamTestCamera camera(c.geometry);
    camera.Attach(assembler);
    assembler.Start(c.format);
    for (const Bytes& packet : c.packets) {
        // A buffer of exactly the packet's size, so that reading past it is caught.
        auto buffer = std::make_unique<uint8_t[]>(packet.size());
        std::copy(packet.begin(), packet.end(), buffer.get());
        assembler.Feed(buffer.get(), static_cast<uint32_t>(packet.size()));
    }

    const auto& made = camera.Frames();
    // A mismatch ends the case here, because the loop below indexes c.frames by the same i.
    ASSERT_EQ(made.size(), c.frames.size()) << "descriptors made";
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE("descriptor " + std::to_string(i));
        const StreamTestCamera::Frame& got = *made[i];
        const FrameOutcome& want = c.frames[i];
        EXPECT_EQ(got.info.status, want.status);
        EXPECT_EQ(got.arrivals, want.arrivals);
        EXPECT_EQ(got.buffer, want.bytes);
        EXPECT_EQ(got.info.frameNumber, want.frameNumber);
        EXPECT_EQ(got.info.colourPattern, want.colourPattern);
        EXPECT_EQ(got.info.timeValue, want.timeValue);
        EXPECT_EQ(got.info.bufferSize, c.geometry.bufferSize);
    }
    EXPECT_EQ(camera.Overruns(), 0);
}

}  // namespace orva::stream::testing
