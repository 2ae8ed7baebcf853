// Streaming version 0: grouped blocks. Every packet below is written by hand
// from the packet format: an 8-byte head {packet word, 4 unused bytes}, then
// blocks of 16 bytes. The packet word 0x000480ss says: blocks of 4 quadlets
// (byte 1), groups of 2^2 = 4 blocks (0x80 in byte 2), first block sequence
// number ss (byte 3). A group-start block is {marker, 12 header bytes, 2 data
// bytes}; the headers say each group carries 4 data bytes, so a group's
// second block carries the other 2 and its last two blocks carry nothing.
#include <gtest/gtest.h>

#include "childdriver/stream/tests/golden_packets.h"
#include "childdriver/stream/tests/stream_test_camera.h"

namespace orva::stream::testing {
namespace {

const Bytes kMarkerWithHeader = {0x80, 0x01};
const Bytes kMarkerNoHeader = {0x00, 0x01};
const Bytes kMarkerBad = {0x80, 0x02};  // low byte must be 0x01
const Bytes kNoHeader = Fill(12, 0xEE);
const Bytes kBlockTail = Fill(14, 0xEE);  // block bytes beyond the group's data
const Bytes kIdleBlocks = Fill(32, 0xEE);  // blocks 2 and 3 of a group

Bytes Head(uint8_t sequence) { return {0x00, 0x04, 0x80, sequence, 0xEE, 0xEE, 0xEE, 0xEE}; }

// One whole group in one packet: marker, header, data a b in block 0, data
// c d in block 1.
Bytes Group(uint8_t sequence, const Bytes& marker, const Bytes& header, Bytes ab, Bytes cd) {
    return Cat({Head(sequence), marker, header, ab, cd, kBlockTail, kIdleBlocks});
}

const std::vector<StreamCase> kVersion0Cases = {
    {"GoodFrame", 0, Progressive(8),
     {Group(0x00, kMarkerWithHeader, kHeaderA, {0x01, 0x02}, {0x03, 0x04}),
      // Three bytes after the last whole block are no block and are ignored.
      Cat({Group(0x04, kMarkerNoHeader, kNoHeader, {0x05, 0x06}, {0x07, 0x08}), {0xEE, 0xEE, 0xEE}})},
     {{kStFrameComplete, 1, {1, 2, 3, 4, 5, 6, 7, 8}, kFrameA, 5, kTimeA}}},

    {"WholeGroupLostIsOneGroupOfZeros", 0, Progressive(12),
     {Group(0x00, kMarkerWithHeader, kHeaderA, {0x01, 0x02}, {0x03, 0x04}),
      // Group 0x04 to 0x07 lost: the sequence jumps by 4.
      Group(0x08, kMarkerNoHeader, kNoHeader, {0x09, 0x0A}, {0x0B, 0x0C})},
     {{kStFrameDataLost, 1, {1, 2, 3, 4, 0, 0, 0, 0, 9, 10, 11, 12}, kFrameA, 5, kTimeA}}},

    {"LossCountWrapsWithSequence", 0, Progressive(12),
     {Group(0xF8, kMarkerWithHeader, kHeaderA, {0x01, 0x02}, {0x03, 0x04}),
      // Group 0xFC to 0xFF lost; the next group starts at 0x00.
      Group(0x00, kMarkerNoHeader, kNoHeader, {0x09, 0x0A}, {0x0B, 0x0C})},
     {{kStFrameDataLost, 1, {1, 2, 3, 4, 0, 0, 0, 0, 9, 10, 11, 12}, kFrameA, 5, kTimeA}}},

    {"BlockLostInGroupSkipsRestOfGroup", 0, Progressive(8),
     {Cat({Head(0x00), kMarkerWithHeader, kHeaderA, {0x01, 0x02}}),
      // Block 0x01 lost; blocks 0x02 and 0x03 would carry group data 0x33
      // 0x33 if they were not ignored.
      Cat({Head(0x02), {0x33, 0x33}, kBlockTail, {0x33, 0x33}, kBlockTail}),
      Group(0x04, kMarkerNoHeader, kNoHeader, {0x05, 0x06}, {0x07, 0x08})},
     {{kStFrameDataLost, 1, {1, 2, 0, 0, 5, 6, 7, 8}, kFrameA, 5, kTimeA}}},

    {"BadMarkerStartsNoFrame", 0, Progressive(8),
     {Group(0x00, kMarkerBad, kHeaderA, {0x01, 0x02}, {0x03, 0x04})},
     {}},

    {"BadMarkerMidFrameLeavesFrameUntilDropped", 0, Progressive(8),
     {Group(0x00, kMarkerWithHeader, kHeaderA, {0x01, 0x02}, {0x03, 0x04}),
      Group(0x04, kMarkerBad, kNoHeader, {0x05, 0x06}, {0x07, 0x08}),
      Group(0x08, kMarkerWithHeader, kHeaderB, {0x11, 0x12}, {0x13, 0x14})},
     {{kStFrameDropped, 1, {1, 2, 3, 4, kUntouched, kUntouched, kUntouched, kUntouched}, kFrameA, 5, kTimeA},
      {kStFrameComplete, 0, {0x11, 0x12, 0x13, 0x14, kUntouched, kUntouched, kUntouched, kUntouched}, kFrameB, 6,
       kTimeB}}},

    {"EarlyNextFrameDropsCurrent", 0, Progressive(8),
     {Group(0x00, kMarkerWithHeader, kHeaderA, {0x01, 0x02}, {0x03, 0x04}),
      Group(0x04, kMarkerWithHeader, kHeaderB, {0x11, 0x12}, {0x13, 0x14}),
      Group(0x08, kMarkerNoHeader, kNoHeader, {0x15, 0x16}, {0x17, 0x18})},
     {{kStFrameDropped, 1, {1, 2, 3, 4, kUntouched, kUntouched, kUntouched, kUntouched}, kFrameA, 5, kTimeA},
      {kStFrameComplete, 1, {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18}, kFrameB, 6, kTimeB}}},

    {"StaleTagMarksDescriptorInvalid", 0, Progressive(8),
     {Group(0x00, kMarkerWithHeader, kHeaderStaleTag, {0x01, 0x02}, {0x03, 0x04}),
      Group(0x04, kMarkerNoHeader, kNoHeader, {0x05, 0x06}, {0x07, 0x08})},
     {NotAssembled(8)}},

    {"SecondFieldFlagStartsNoFrame", 0, Progressive(8),
     {Group(0x00, kMarkerWithHeader, kHeaderField2, {0x01, 0x02}, {0x03, 0x04})},
     {NotAssembled(8)}},

    {"GroupDataPastTheFrameEndIsPadding", 0, Progressive(3),
     // Block 1 brings 2 bytes where the frame expects 1 more: the frame
     // completes and the rest of the block is ignored.
     {Group(0x00, kMarkerWithHeader, kHeaderA, {0x01, 0x02}, {0x03, 0x04})},
     {{kStFrameComplete, 1, {1, 2, 3}, kFrameA, 5, kTimeA}}},

    {"GroupStartTooShortForHeaderIsRejected", 0, Progressive(8),
     // Packet word 0x00010000: blocks of one quadlet, every block a group
     // start: {marker, 2 bytes} cannot hold a frame header.
     {{0x00, 0x01, 0x00, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0x80, 0x01, 0x01, 0x01},
      // A packet of its head alone carries no block.
      {0x00, 0x04, 0x80, 0x00, 0xEE, 0xEE, 0xEE, 0xEE}},
     {}},

    {"InterlacedFieldsInterleave", 0, Interlaced(4, 2),
     {Group(0x00, kMarkerWithHeader, kHeaderA, {0x0A, 0x0A}, {0x0B, 0x0B}),
      Group(0x04, kMarkerWithHeader, kHeaderField2, {0x0C, 0x0C}, {0x0D, 0x0D})},
     {{kStFrameComplete, 1, {0x0A, 0x0A, 0x0C, 0x0C, 0x0B, 0x0B, 0x0D, 0x0D}, kFrameA, 5, kTimeA}}},
};

class StreamVersion0 : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamVersion0, FramesFromGoldenPackets) { RunStreamCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Golden, StreamVersion0, ::testing::ValuesIn(kVersion0Cases), StreamCaseName);

}  // namespace
}  // namespace orva::stream::testing
