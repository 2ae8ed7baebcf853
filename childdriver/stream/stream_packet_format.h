// Layout constants of the isochronous packet formats and the frame header.
#ifndef ORVA_CHILDDRIVER_STREAM_STREAM_PACKET_FORMAT_H
#define ORVA_CHILDDRIVER_STREAM_STREAM_PACKET_FORMAT_H

#include <cstdint>

namespace orva::stream::packet {

// Frame header: six big-endian 16-bit words.
inline constexpr uint32_t kFrameHeaderBytes = 12;
inline constexpr uint32_t kFrameHeaderWords = kFrameHeaderBytes / 2;
inline constexpr uint32_t kSixteenBitSampleCodeAbove = 7;  // sample width code > 7: 16-bit samples
inline constexpr uint8_t kNibbleMask = 0x0F;

// Streaming version 0: packet word and spare quadlet, then fixed-size blocks.
inline constexpr uint32_t kV0PacketHeadBytes = 8;
inline constexpr uint32_t kV0SequenceMask = 0xFF;
inline constexpr uint32_t kV0GroupExponentShift = 14;
inline constexpr uint32_t kV0GroupExponentMask = 0x3;
inline constexpr uint32_t kV0BlockQuadletsShift = 16;
inline constexpr uint32_t kV0BlockQuadletsMask = 0xFF;
inline constexpr uint32_t kV0BlockQuadletsWhenZero = 256;
// A group-start block: 16-bit marker, frame header, then data.
inline constexpr uint16_t kV0MarkerLowByte = 0x01;
inline constexpr uint16_t kV0MarkerHasHeader = 0x8000;
inline constexpr uint32_t kV0MarkerBytes = 2;
inline constexpr uint32_t kV0GroupDataOffset = kV0MarkerBytes + kFrameHeaderBytes;

// Streaming versions 1 and 2: four 16-bit words, optional frame header, data,
// trailer quadlet.
inline constexpr uint32_t kV1PacketHeadBytes = 8;
inline constexpr uint32_t kV1PacketHeadWords = kV1PacketHeadBytes / 2;
inline constexpr uint16_t kV1FlagsLowByte = 0x01;
inline constexpr uint16_t kV1FlagsMustBeClear = 1u << 8;
inline constexpr uint16_t kV1FlagsFrameStart = 1u << 9;
inline constexpr uint32_t kV1TrailerBytes = 4;
inline constexpr uint32_t kV1Trailer = 0xAAAAAAAA;
inline constexpr uint32_t kV1MinPacketBytes = kV1PacketHeadBytes + kV1TrailerBytes;
inline constexpr uint32_t kV1MinStartPacketBytes = kV1MinPacketBytes + kFrameHeaderBytes;

}  // namespace orva::stream::packet

#endif
