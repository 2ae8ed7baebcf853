// Encoder output against packets written out by hand from the format.
#include "sim/orvacam/packet_encoder.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace orva::sim::orvacam {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies a packet into a vector, since std::span has no operator== for EXPECT_EQ to use.
Bytes Of(std::span<const std::uint8_t> s) { return {s.begin(), s.end()}; }

// Byte i is 0x10 + i, wrapping at 256, so a wrong offset shows up as a wrong value. Frames up to
// 154 bytes contain neither 0x00 nor 0xAA, which keeps data distinct from padding and trailer.
Bytes Frame(std::size_t n) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), std::uint8_t{0x10});
    return b;
}

// Nearly every byte differs, so swapped fields or a wrong byte order change the encoded result.
FrameHeader Header() {
    FrameHeader h;
    h.frameNumber = 0x1234;
    h.tag = 0x56;
    h.colourPattern = 7;
    h.timeValue = 0x89ABCDEF;
    h.sampleWidthCode = 11;
    h.fieldFlag = 1;
    h.groupPayloadBytes = 0x0102;
    return h;
}

// Big-endian words: the tag 0x56 is the high byte above colour pattern 0x07, and width code 11
// (0x0B) is the high byte above the field flag.
const Bytes kHeaderBytes = {0x12, 0x34, 0x56, 0x07, 0x89, 0xAB, 0xCD, 0xEF, 0x0B, 0x01, 0x01, 0x02};

TEST(FrameHeader, EncodesSixBigEndianWords) {
    Bytes out(12);
    Header().Encode(out.data());
    EXPECT_EQ(out, kHeaderBytes);
}

// The first packet starts with 0x02, carries the low byte of frame number 0x1234 and a zero
// offset, then the frame header. At 8 + 12 + 10 + 4 = 34 bytes it stays short of the 64 allowed
// and is not padded.
TEST(PacketEncoderV1, SinglePacketFrame) {
    PacketEncoder e;
    e.Configure({1, 64, 64, 2});
    const Bytes frame = Frame(10);
    e.BeginFrame(frame, Header());
    Bytes expected = {0x02, 0x01, 0x00, 0x34, 0x00, 0x00, 0x00, 0x00};
    expected.insert(expected.end(), kHeaderBytes.begin(), kHeaderBytes.end());
    expected.insert(expected.end(), frame.begin(), frame.end());
    expected.insert(expected.end(), {0xAA, 0xAA, 0xAA, 0xAA});
    EXPECT_EQ(Of(e.NextPacket()), expected);
    EXPECT_TRUE(e.FrameDone());
    EXPECT_TRUE(e.NextPacket().empty());
}

TEST(PacketEncoderV1, LaterPacketsCarryTheirOffsetAndFillThePacketSize) {
    PacketEncoder e;
    e.Configure({2, 64, 64, 2});  // version 2 packets look the same
    const Bytes frame = Frame(100);
    e.BeginFrame(frame, Header());
    const Bytes p0 = Of(e.NextPacket());
    ASSERT_EQ(p0.size(), 64u);  // 8 + 12 + 40 + 4
    const Bytes p1 = Of(e.NextPacket());
    // Without the frame header, 64 - 8 - 4 = 52 data bytes fit, so this packet covers 40 to 92 and
    // the last one carries the remaining 8.
    Bytes expected1 = {0x00, 0x01, 0x00, 0x34, 0x00, 0x00, 0x00, 40};
    expected1.insert(expected1.end(), frame.begin() + 40, frame.begin() + 92);
    expected1.insert(expected1.end(), {0xAA, 0xAA, 0xAA, 0xAA});
    EXPECT_EQ(p1, expected1);
    const Bytes p2 = Of(e.NextPacket());
    ASSERT_EQ(p2.size(), 8u + 8 + 4);
    EXPECT_EQ(p2[7], 92);
    EXPECT_TRUE(e.FrameDone());

    // One more packet past the end: at offset 100.
    const Bytes extra = {1, 2, 3};
    const Bytes p3 = Of(e.ExtraPacket(extra));
    EXPECT_EQ(p3, (Bytes{0x00, 0x01, 0x00, 0x34, 0x00, 0x00, 0x00, 100, 1, 2, 3, 0xAA, 0xAA, 0xAA, 0xAA}));
    // Filler is a zeroed packet header and trailer, 8 + 4 bytes, without the 0xAA pattern.
    EXPECT_EQ(Of(e.Filler()), Bytes(12, 0));
}

TEST(PacketEncoderV0, GroupsOfBlocksWithMarkersAndSequenceNumbers) {
    PacketEncoder e;
    // A group is 2 * 16 = 32 bytes, less a 2-byte marker and the 12-byte frame header: 18.
    e.Configure({0, 64, 4, 1});  // blocks of 16 bytes, 2 blocks per group: 18 data bytes per group
    EXPECT_EQ(e.GroupPayloadBytes(), 18u);
    const Bytes frame = Frame(30);
    e.BeginFrame(frame, Header());

    FrameHeader h = Header();
    // In version 0 the encoder puts its own group payload into the header, replacing the 0x0102
    // from Header().
    h.groupPayloadBytes = 18;
    Bytes header(12);
    h.Encode(header.data());
    // Packet word: sequence 0, exponent 1 (bits 14-15), 4 quadlets per block (bits 16-23).
    Bytes p0 = {0x00, 0x04, 0x40, 0x00, 0, 0, 0, 0, 0x80, 0x01};
    p0.insert(p0.end(), header.begin(), header.end());
    p0.insert(p0.end(), frame.begin(), frame.begin() + 18);  // 2 bytes, then a whole block
    EXPECT_EQ(Of(e.NextPacket()), p0);

    // Sequence numbers count blocks, so the second packet starts at 2. The marker's top bit is set
    // only in the frame's first group; here zeros fill the place of the frame header. Three blocks
    // would fit in 64 bytes, but each packet ends with its group.
    Bytes p1 = {0x00, 0x04, 0x40, 0x02, 0, 0, 0, 0, 0x00, 0x01};
    p1.insert(p1.end(), 12, 0);
    p1.insert(p1.end(), frame.begin() + 18, frame.end());
    p1.insert(p1.end(), 6, 0);  // the last block is filled up
    EXPECT_EQ(Of(e.NextPacket()), p1);
    EXPECT_TRUE(e.FrameDone());
    EXPECT_EQ(e.NextSequence(), 4);
    // Filler has a block size of 0 and shows the next sequence number without any data blocks.
    EXPECT_EQ(Of(e.Filler()), (Bytes{0x00, 0x00, 0x40, 0x04, 0, 0, 0, 0}));
}

TEST(PacketEncoderV0, AFrameStartsWithANewGroupAndSequencesWrap) {
    PacketEncoder e;
    e.Configure({0, 64, 4, 2});  // 4 blocks per group; a packet holds 3 blocks
    const Bytes frame = Frame(20);
    e.BeginFrame(frame, Header());
    const Bytes p0 = Of(e.NextPacket());
    EXPECT_EQ(p0.size(), 8u + 3 * 16) << "2 + 16 + 2 bytes: the frame ends in the third block";
    EXPECT_EQ(e.NextSequence(), 3);
    e.BeginFrame(frame, Header());
    // The first frame used blocks 0 to 2 of its four-block group; the new frame skips 3 and starts
    // at 4.
    EXPECT_EQ(e.NextPacket()[3], 4) << "next group start";

    // Frames of one group each: the 64th starts at sequence 256, that is 0.
    for (int i = 0; i < 62; ++i) {
        e.BeginFrame(frame, Header());
        while (!e.FrameDone()) e.NextPacket();
    }
    // Two frames above and 62 in the loop take 64 * 4 = 256 sequence numbers, so the 8-bit count
    // is back at 0.
    e.BeginFrame(frame, Header());
    EXPECT_EQ(e.NextPacket()[3], 0);
}

TEST(PacketEncoderV0, BlocksShrinkToFitSmallPackets) {
    PacketEncoder e;
    e.Configure({0, 100, 256, 0});  // 1024-byte blocks asked, 100-byte packets
    // 100 - 8 header bytes leave 92, which is 23 whole quadlets.
    EXPECT_EQ(e.BlockBytes(), 92u);
    const Bytes frame = Frame(200);
    e.BeginFrame(frame, Header());
    const auto p = e.NextPacket();
    EXPECT_EQ(p.size(), 100u);
    EXPECT_EQ(p[1], 23) << "block size in quadlets";
}

TEST(PacketEncoder, SmallPacketSizesCountAsTheMinimumAndResizeKeepsTheSequence) {
    PacketEncoder e;
    e.Configure({1, 8, 64, 2});
    const Bytes frame = Frame(500);
    e.BeginFrame(frame, Header());
    EXPECT_EQ(e.NextPacket().size(), PacketEncoder::kMinPacketBytes);

    e.Configure({0, 64, 4, 0});
    // 2 + 12 + 2 bytes fill exactly one 16-byte block, so one packet moves the sequence to 1.
    const Bytes two = Frame(2);
    e.BeginFrame(two, Header());
    e.NextPacket();
    EXPECT_EQ(e.NextSequence(), 1);
    e.Resize(128);
    EXPECT_EQ(e.NextSequence(), 1);
}

}  // namespace
}  // namespace orva::sim::orvacam
