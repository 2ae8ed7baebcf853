// Faults injected into one frame of a simulated camera's stream, received
// through the FireAPI transport at HAL level: what becomes of that frame
// (complete, zero-filled, dropped, invalid, or never started), and the next
// frame arriving whole and byte-exact after it.
#include "childdriver/hal/tests/fireapi_camera_stream_fixture.h"

namespace hal::testing {
namespace {

using FaultKind = cam::FrameFault::Kind;

// What becomes of frame 0.
enum class Frame0 {
    Whole,         // arrives complete and exact
    ZeroFilled,    // arrives with status 1, lost bytes zero, every other byte as sent
    Dropped,       // arrives with status 2 (the next frame started before it completed)
    Invalid,       // its descriptor gets status 5 and never arrives
    NeverStarted,  // no descriptor is made for it
};

struct FaultCase {
    const char* name;
    std::uint16_t version;
    std::uint32_t bitDepth;
    FaultKind fault;
    std::uint32_t packet;  // index within frame 0
    std::uint32_t bytes;
    Frame0 outcome;
};

// Packets of 256 bytes: an 8-bit frame of 484 bytes is three packets in
// versions 1 and 2 (232, 244 and 8 data bytes) and two groups in version 0
// (three blocks of 64 bytes a packet, a group's fourth block in the next).
const FaultCase kFaultCases[] = {
    {"Version0BadMarkerLosesTheFrameStart", 0, 8, FaultKind::BadMarker, 0, 0, Frame0::NeverStarted},
    {"Version0StaleTag", 0, 8, FaultKind::StaleTag, 0, 0, Frame0::Invalid},
    {"Version0ExtraDataAfterTheFrame", 0, 8, FaultKind::ExtraData, 0, 100, Frame0::Whole},
    {"Version0EarlyNextFrame", 0, 8, FaultKind::EarlyNextFrame, 1, 0, Frame0::Dropped},
    {"Version0OversizeShorterThanABlock", 0, 8, FaultKind::Oversize, 0, 10, Frame0::Whole},
    {"Version0ShortPacketIsSkipped", 0, 8, FaultKind::Short, 1, 7, Frame0::ZeroFilled},

    {"Version1NoTrailerMidFrame", 1, 8, FaultKind::NoTrailer, 1, 0, Frame0::ZeroFilled},
    {"Version1NoTrailerOnTheLastPacket", 1, 8, FaultKind::NoTrailer, 2, 0, Frame0::ZeroFilled},
    {"Version1BadFlagsOnTheFrameStart", 1, 8, FaultKind::BadMarker, 0, 0, Frame0::NeverStarted},
    {"Version1BadFlagsMidFrame", 1, 8, FaultKind::BadMarker, 1, 0, Frame0::ZeroFilled},
    {"Version1StaleTag", 1, 8, FaultKind::StaleTag, 0, 0, Frame0::Invalid},
    {"Version1ExtraDataPastTheFrameEnd", 1, 8, FaultKind::ExtraData, 0, 6, Frame0::Whole},
    {"Version1EarlyNextFrame", 1, 8, FaultKind::EarlyNextFrame, 1, 0, Frame0::ZeroFilled},
    {"Version1OversizedFrameStart", 1, 8, FaultKind::Oversize, 0, 10, Frame0::NeverStarted},
    {"Version1PacketBeyondItsSlot", 1, 8, FaultKind::Oversize, 1, 4000, Frame0::ZeroFilled},
    {"Version1ShortPacketIsSkipped", 1, 8, FaultKind::Short, 1, 7, Frame0::ZeroFilled},
    {"Version1ShortPacketWithoutItsTrailer", 1, 8, FaultKind::Short, 1, 11, Frame0::ZeroFilled},
    {"Version1TwelveBitDropPacket", 1, 12, FaultKind::DropPacket, 2, 0, Frame0::ZeroFilled},

    {"Version2NoTrailerOnTheLastPacket", 2, 8, FaultKind::NoTrailer, 2, 0, Frame0::ZeroFilled},
    {"Version2StaleTag", 2, 8, FaultKind::StaleTag, 0, 0, Frame0::Invalid},
    {"Version2TwelveBitEarlyNextFrame", 2, 12, FaultKind::EarlyNextFrame, 1, 0, Frame0::ZeroFilled},
};

class FireApiStreamFaultTest : public FireApiCameraStreamFixture<FaultCase> {};

TEST_P(FireApiStreamFaultTest, TheFaultyFrameEndsAsThePacketsSayAndTheNextArrivesWhole) {
    const FaultCase& c = GetParam();
    cam::FrameFault fault;
    fault.kind = c.fault;
    fault.frame = 0;
    fault.packet = c.packet;
    fault.bytes = c.bytes;
    camera->InjectFrameFault(fault);
    const bool frame0Arrives =
        c.outcome == Frame0::Whole || c.outcome == Frame0::ZeroFilled || c.outcome == Frame0::Dropped;
    ASSERT_EQ(HAL_CameraStartStreaming(record, streamAddress, camera->StreamingVersion(), nullptr), HAL_OK);
    ASSERT_TRUE(RunFrames(2, frame0Arrives ? 2 : 1));
    ASSERT_EQ(HAL_CameraStopStreaming(record, streamAddress), HAL_OK);

    const auto frames = sink.Frames();
    const auto arrived = sink.Arrived();
    ASSERT_GE(arrived.size(), frame0Arrives ? 2u : 1u);
    std::size_t next = 0;  // the arrival of frame 1
    if (frame0Arrives) {
        const FrameSink::Frame& f = frames[arrived[0]];
        EXPECT_EQ(f.info.frameNumber, 0u);
        EXPECT_EQ(f.arrivals, 1);
        const Bytes expected = ExpectedFrame(0, BitDepth());
        std::size_t zeros = 0;
        switch (c.outcome) {
            case Frame0::Whole:
                EXPECT_EQ(f.info.status, 0u);
                EXPECT_EQ(f.buffer, expected);
                break;
            case Frame0::ZeroFilled:
                EXPECT_EQ(f.info.status, 1u);
                EXPECT_TRUE(LostBytesAreZeros(f.buffer, expected, zeros))
                    << "lost bytes are zeros, every other byte as sent";
                EXPECT_GT(zeros, 0u);
                break;
            default:
                EXPECT_EQ(f.info.status, 2u);
                break;
        }
        next = 1;
    } else if (c.outcome == Frame0::Invalid) {
        // The descriptor made for frame 0 is marked and never filled nor reported.
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(frames[0].info.status, 5u);
        EXPECT_EQ(frames[0].arrivals, 0);
        EXPECT_EQ(frames[0].buffer, Bytes(FrameBytes(), kUntouchedByte));
        EXPECT_EQ(arrived[0], 1u);
    } else {
        EXPECT_EQ(arrived[0], 0u) << "the first descriptor made is frame 1's";
    }

    const FrameSink::Frame& f1 = frames[arrived[next]];
    EXPECT_EQ(f1.info.frameNumber, 1u);
    EXPECT_EQ(f1.info.status, 0u);
    EXPECT_EQ(f1.buffer, ExpectedFrame(1, BitDepth()));
}

INSTANTIATE_TEST_SUITE_P(FireApi, FireApiStreamFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hal::testing
