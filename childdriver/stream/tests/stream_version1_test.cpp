// Streaming versions 1 and 2: one packet head, an optional frame header, data
// and the trailer. Every packet below is written by hand from the packet
// format: head {flags 0x0201 (frame start) or 0x0001, unused, frame
// identifier, unused, 24-bit data offset}, then for a frame start the 12
// header bytes, then the data, then the trailer 0xAAAAAAAA.
#include <gtest/gtest.h>

#include "childdriver/stream/tests/golden_packets.h"
#include "childdriver/stream/tests/stream_test_camera.h"

namespace orva::stream::testing {
namespace {

const Bytes kBadTrailer = {0xAA, 0xAA, 0xAA, 0xBA};

// Frame starts of frame identifier 0x2A and 0x2B at offset 0.
const Bytes kStart2A = {0x02, 0x01, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x00};
const Bytes kStart2B = {0x02, 0x01, 0x00, 0x2B, 0x00, 0x00, 0x00, 0x00};
// Data packets of frame 0x2A at offsets 4, 8, 12 and 504 (0x0001F8).
const Bytes kData2AAt4 = {0x00, 0x01, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x04};
const Bytes kData2AAt8 = {0x00, 0x01, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08};
const Bytes kData2AAt12 = {0x00, 0x01, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x0C};
const Bytes kData2AAt504 = {0x00, 0x01, 0x00, 0x2A, 0x00, 0x00, 0x01, 0xF8};
// Heads that fail the flag checks: low byte 0x02; bit 8 set.
const Bytes kBadLowByteAt4 = {0x00, 0x02, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x04};
const Bytes kBit8SetAt4 = {0x01, 0x01, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x04};
// Data of frame 0x2A at offset 0x00AAAA: its last two head bytes read as
// trailer bytes too.
const Bytes kData2AAtAAAA = {0x00, 0x01, 0x00, 0x2A, 0x00, 0x00, 0xAA, 0xAA};
// A frame start of frame 0x2A at offset 4, where the frame stands.
const Bytes kStart2AAt4 = {0x02, 0x01, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x04};

constexpr uint8_t U = kUntouched;

const std::vector<StreamCase> kVersion1Cases = {
    {"GoodFrame", 1, Progressive(8),
     {Cat({kStart2A, kHeaderA, {1, 2, 3, 4}, kTrailer}), Cat({kData2AAt4, {5, 6, 7, 8}, kTrailer})},
     {{kStFrameComplete, 1, {1, 2, 3, 4, 5, 6, 7, 8}, kFrameA, 5, kTimeA}}},

    {"PacketAheadIsZeroFilled", 1, Progressive(508),
     {Cat({kStart2A, kHeaderA, {1, 2, 3, 4}, kTrailer}), Cat({kData2AAt504, {5, 6, 7, 8}, kTrailer})},
     {{kStFrameDataLost, 1, Cat({{1, 2, 3, 4}, Fill(500, 0), {5, 6, 7, 8}}), kFrameA, 5, kTimeA}}},

    {"PacketsAfterALossStayInPlace", 1, Progressive(16),
     {Cat({kStart2A, kHeaderA, {1, 2, 3, 4}, kTrailer}),
      // Offset 4 lost.
      Cat({kData2AAt8, {9, 10, 11, 12}, kTrailer}), Cat({kData2AAt12, {13, 14, 15, 16}, kTrailer})},
     {{kStFrameDataLost, 1, {1, 2, 3, 4, 0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16}, kFrameA, 5, kTimeA}}},

    {"PacketWithoutTrailerIsIgnored", 1, Progressive(12),
     {Cat({kStart2A, kHeaderA, {1, 2, 3, 4}, kTrailer}), Cat({kData2AAt4, {5, 6, 7, 8}, kBadTrailer}),
      Cat({kData2AAt8, {9, 10, 11, 12}, kTrailer})},
     {{kStFrameDataLost, 1, {1, 2, 3, 4, 0, 0, 0, 0, 9, 10, 11, 12}, kFrameA, 5, kTimeA}}},

    {"LossBeforeTrailerCheckStillCounts", 1, Progressive(12),
     {Cat({kStart2A, kHeaderA, {1, 2, 3, 4}, kTrailer}),
      // Offset 4 lost; offset 8 arrives without its trailer: the gap is
      // filled, its data is not taken; it arrives again intact.
      Cat({kData2AAt8, {0x99, 0x99, 0x99, 0x99}, kBadTrailer}), Cat({kData2AAt8, {9, 10, 11, 12}, kTrailer})},
     {{kStFrameDataLost, 1, {1, 2, 3, 4, 0, 0, 0, 0, 9, 10, 11, 12}, kFrameA, 5, kTimeA}}},

    {"PacketsFailingFlagChecksAreIgnored", 1, Progressive(8),
     {Cat({kStart2A, kHeaderA, {1, 2, 3, 4}, kTrailer}), Cat({kBadLowByteAt4, {0x99, 0x99, 0x99, 0x99}, kTrailer}),
      Cat({kBit8SetAt4, {0x99, 0x99, 0x99, 0x99}, kTrailer}), Cat({kData2AAt4, {5, 6, 7, 8}, kTrailer})},
     {{kStFrameComplete, 1, {1, 2, 3, 4, 5, 6, 7, 8}, kFrameA, 5, kTimeA}}},

    {"TooShortPacketsAreIgnored", 1, Progressive(8),
     {Cat({kStart2A, kHeaderA, {1, 2, 3, 4}, kTrailer}),
      // 10 and 11 bytes: no room for the head and the trailer.
      Cat({kData2AAt4, {0xAA, 0xAA}}), Cat({kData2AAt4, {0xAA, 0xAA, 0xAA}}),
      // 12 bytes: head and trailer, no data.
      Cat({kData2AAt4, kTrailer}), Cat({kData2AAt4, {5, 6, 7, 8}, kTrailer})},
     {{kStFrameComplete, 1, {1, 2, 3, 4, 5, 6, 7, 8}, kFrameA, 5, kTimeA}}},

    {"PacketWhoseTrailerOverlapsItsHeadIsIgnored", 1, Progressive(0xAAAA + 8),
     {Cat({kStart2A, kHeaderA, Fill(0xAAAA, 0x11), kTrailer}),
      // 10 bytes whose last quadlet reads 0xAAAAAAAA: no room for data.
      Cat({kData2AAtAAAA, {0xAA, 0xAA}}), Cat({kData2AAtAAAA, {1, 2, 3, 4, 5, 6, 7, 8}, kTrailer})},
     {{kStFrameComplete, 1, Cat({Fill(0xAAAA, 0x11), {1, 2, 3, 4, 5, 6, 7, 8}}), kFrameA, 5, kTimeA}}},

    {"StartTooShortForHeaderIsRejected", 1, Progressive(8),
     // 20 bytes: head, 8 of the 12 header bytes, trailer.
     {Cat({kStart2A, {0x01, 0x01, 0x07, 0x05, 0x11, 0x22, 0x33, 0x44}, kTrailer})},
     {}},

    {"NewIdentifierFillsRestOfFrame", 1, Progressive(8),
     {Cat({kStart2A, kHeaderA, {1, 2, 3, 4}, kTrailer}), Cat({kStart2B, kHeaderB, {0x11, 0x12, 0x13, 0x14}, kTrailer})},
     {{kStFrameDataLost, 1, {1, 2, 3, 4, 0, 0, 0, 0}, kFrameA, 5, kTimeA},
      {kStFrameComplete, 0, {0x11, 0x12, 0x13, 0x14, U, U, U, U}, kFrameB, 6, kTimeB}}},

    {"FrameStartWithoutGapDropsCurrent", 1, Progressive(8),
     {Cat({kStart2A, kHeaderA, {1, 2, 3, 4}, kTrailer}), Cat({kStart2AAt4, kHeaderB, {0x11, 0x12, 0x13, 0x14}, kTrailer})},
     {{kStFrameDropped, 1, {1, 2, 3, 4, U, U, U, U}, kFrameA, 5, kTimeA},
      {kStFrameComplete, 0, {0x11, 0x12, 0x13, 0x14, U, U, U, U}, kFrameB, 6, kTimeB}}},

    {"StaleTagMarksDescriptorInvalid", 1, Progressive(8),
     {Cat({kStart2A, kHeaderStaleTag, {1, 2, 3, 4}, kTrailer}), Cat({kData2AAt4, {5, 6, 7, 8}, kTrailer})},
     {NotAssembled(8)}},

    {"DataBeyondFrameIsIgnored", 1, Progressive(6),
     {Cat({kStart2A, kHeaderA, {1, 2, 3, 4}, kTrailer}), Cat({kData2AAt4, {5, 6, 7, 8}, kTrailer}),
      Cat({kData2AAt8, {9, 10, 11, 12}, kTrailer})},
     {{kStFrameComplete, 1, {1, 2, 3, 4, 5, 6}, kFrameA, 5, kTimeA}}},

    {"DescriptorSmallerThanItsFieldOverflows", 1, FrameGeometry{4, 8, 4, 0},
     {Cat({kStart2A, kHeaderA, {1, 2, 3, 4, 5, 6}, kTrailer})},
     {{kStFrameOverflow, 1, {U, U, U, U}, kFrameA, 5, kTimeA}}},

    {"InterlacedFieldsInterleave", 1, Interlaced(4, 2),
     {Cat({kStart2A, kHeaderA, {0x0A, 0x0A, 0x0B, 0x0B}, kTrailer}),
      Cat({kStart2B, kHeaderField2, {0x0C, 0x0C, 0x0D, 0x0D}, kTrailer})},
     {{kStFrameComplete, 1, {0x0A, 0x0A, 0x0C, 0x0C, 0x0B, 0x0B, 0x0D, 0x0D}, kFrameA, 5, kTimeA}}},

    {"InterlacedLossFillsLinesOfItsField", 1, Interlaced(4, 2),
     {Cat({kStart2A, kHeaderA, {0x0A, 0x0A, 0x0B, 0x0B}, kTrailer}),
      Cat({kStart2B, kHeaderField2, {0x0C, 0x0C}, kTrailer}),
      // Line D of the second field lost; the next frame starts.
      Cat({kStart2A, kHeaderB, {0x11, 0x11, 0x12, 0x12}, kTrailer})},
     {{kStFrameDataLost, 1, {0x0A, 0x0A, 0x0C, 0x0C, 0x0B, 0x0B, 0x00, 0x00}, kFrameA, 5, kTimeA},
      {kStFrameComplete, 0, {0x11, 0x11, U, U, 0x12, 0x12, U, U}, kFrameB, 6, kTimeB}}},

    {"InterlacedFirstFieldTwiceDropsFrame", 1, Interlaced(4, 2),
     {Cat({kStart2A, kHeaderA, {0x0A, 0x0A, 0x0B, 0x0B}, kTrailer}),
      Cat({kStart2B, kHeaderB, {0x11, 0x11, 0x12, 0x12}, kTrailer})},
     {{kStFrameDropped, 1, {0x0A, 0x0A, U, U, 0x0B, 0x0B, U, U}, kFrameA, 5, kTimeA},
      {kStFrameComplete, 0, {0x11, 0x11, U, U, 0x12, 0x12, U, U}, kFrameB, 6, kTimeB}}},

    {"InterlacedSecondFieldAloneIsInvalid", 1, Interlaced(4, 2),
     {Cat({kStart2A, kHeaderField2, {0x0C, 0x0C, 0x0D, 0x0D}, kTrailer})},
     {NotAssembled(8)}},

    // Three lines of 2 bytes cannot take two fields of 4: the second field's
    // second line would lie past the buffer, so nothing of it is written.
    {"InterlacedFieldPastTheBufferOverflows", 1, FrameGeometry{6, 4, 2, 1},
     {Cat({kStart2A, kHeaderA, {0x0A, 0x0A, 0x0B, 0x0B}, kTrailer}),
      Cat({kStart2B, kHeaderField2, {0x0C, 0x0C, 0x0D, 0x0D}, kTrailer})},
     {{kStFrameOverflow, 1, {0x0A, 0x0A, U, U, 0x0B, 0x0B}, kFrameA, 5, kTimeA}}},

    // Lines of no bytes place nothing: the frame fails at its first data.
    {"InterlacedLinesOfNoBytesFail", 1, FrameGeometry{8, 4, 0, 1},
     {Cat({kStart2A, kHeaderA, {0x0A, 0x0A, 0x0B, 0x0B}, kTrailer})},
     {{kStFrameOverflow, 1, Fill(8, U), kFrameA, 5, kTimeA}}},

    {"Version2TurnsBytes", 2, Progressive(4),
     {Cat({kStart2A, kHeaderA, {1, 2, 3, 4}, kTrailer})},
     {{kStFrameComplete, 1, {4, 3, 2, 1}, kFrameA, 8, kTimeA}}},

    {"Version2TurnsSixteenBitSamples", 2, Progressive(6),
     {Cat({kStart2A, kHeader16Bit, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, kTrailer})},
     {{kStFrameComplete, 1, {0x05, 0x06, 0x03, 0x04, 0x01, 0x02}, kFrameA, 7, kTimeA}}},

    {"Version2TurnsLongFrameBytes", 2, Progressive(21),
     {Cat({kStart2A, kHeaderA, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}, kTrailer})},
     {{kStFrameComplete, 1, {21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, kFrameA, 8,
       kTimeA}}},

    {"Version2TurnsLongFrameSamples", 2, Progressive(22),
     {Cat({kStart2A, kHeader16Bit,
           {0x01, 0xA1, 0x02, 0xA2, 0x03, 0xA3, 0x04, 0xA4, 0x05, 0xA5, 0x06, 0xA6, 0x07, 0xA7, 0x08, 0xA8, 0x09, 0xA9,
            0x0A, 0xAA, 0x0B, 0xAB},
           kTrailer})},
     {{kStFrameComplete, 1,
       {0x0B, 0xAB, 0x0A, 0xAA, 0x09, 0xA9, 0x08, 0xA8, 0x07, 0xA7, 0x06, 0xA6, 0x05, 0xA5, 0x04, 0xA4, 0x03, 0xA3,
        0x02, 0xA2, 0x01, 0xA1},
       kFrameA, 7, kTimeA}}},

    {"Version2KeepsFilterWheelColour", 2, Progressive(4),
     {Cat({kStart2A, kHeaderGreen, {1, 2, 3, 4}, kTrailer})},
     {{kStFrameComplete, 1, {4, 3, 2, 1}, kFrameA, 1, kTimeA}}},
};

class StreamVersion1 : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamVersion1, FramesFromGoldenPackets) { RunStreamCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Golden, StreamVersion1, ::testing::ValuesIn(kVersion1Cases), StreamCaseName);

}  // namespace
}  // namespace orva::stream::testing
