// Parser of streaming version 0: packets of fixed-size blocks, grouped, each
// group opened by a marker and carrying a fixed number of data bytes.
#include <algorithm>
#include <bit>

#include "childdriver/stream/byte_order.h"
#include "childdriver/stream/stream_assembler.h"
#include "childdriver/stream/stream_packet_format.h"

namespace orva::stream {
namespace {

// The packet word's low byte as it now lies in the buffer, read afresh: the
// controller may have overwritten the buffer while it was parsed.
uint8_t PacketWordLowByteNow(const uint8_t* payload) {
    constexpr int kLowByteIndex = std::endian::native == std::endian::little ? 0 : 3;
    return static_cast<const volatile uint8_t*>(payload)[kLowByteIndex];
}

}  // namespace

void StreamAssembler::FeedVersion0(uint8_t* payload, uint32_t length) {
    if (length <= packet::kV0PacketHeadBytes) {
        return;
    }
    const uint32_t packetWord = ConvertQuadletInPlace(payload);
    ConvertQuadletInPlace(payload + 4);
    const uint8_t firstSequence = static_cast<uint8_t>(packetWord & packet::kV0SequenceMask);

    uint32_t blockQuadlets = (packetWord >> packet::kV0BlockQuadletsShift) & packet::kV0BlockQuadletsMask;
    if (blockQuadlets == 0) {
        blockQuadlets = packet::kV0BlockQuadletsWhenZero;
    }
    const uint32_t blockBytes = blockQuadlets * 4;
    const uint32_t groupExponent = (packetWord >> packet::kV0GroupExponentShift) & packet::kV0GroupExponentMask;
    const uint32_t groupMask = (1u << groupExponent) - 1;
    const uint32_t blocks = (length - packet::kV0PacketHeadBytes) / blockBytes;

    uint8_t* block = payload + packet::kV0PacketHeadBytes;
    for (uint32_t i = 0; i < blocks; ++i, block += blockBytes) {
        const uint8_t sequence = static_cast<uint8_t>(firstSequence + i);
        RunVersion0Block(block, blockBytes, sequence, (sequence & groupMask) == 0, groupExponent);
    }

    if (PacketWordLowByteNow(payload) != firstSequence) {
        if (overrun_ != nullptr) {
            overrun_(user_);
        }
        current_ = nullptr;
    }
}

void StreamAssembler::RunVersion0Block(uint8_t* block, uint32_t size, uint8_t sequence, bool groupStart,
                                       uint32_t groupExponent) {
    if (sequence != nextSequence_) {
        if (!groupStart) {
            return;  // the rest of a group whose earlier block was lost
        }
        if (current_ != nullptr) {
            const uint32_t lostGroups = static_cast<uint8_t>(sequence - nextSequence_) >> groupExponent;
            LoseData(lostGroups * groupPayloadBytes_ + groupBytesLeft_);
            groupBytesLeft_ = 0;
        }
    }
    nextSequence_ = static_cast<uint8_t>(sequence + 1);

    const uint8_t* data = block;
    uint32_t dataBytes = size;
    if (groupStart) {
        // A group start too short for its marker and frame header carries nothing usable.
        if (size < packet::kV0GroupDataOffset) {
            return;
        }
        const uint16_t marker = ConvertWordInPlace(block);
        if ((marker & 0xFF) != packet::kV0MarkerLowByte) {
            return;
        }
        if ((marker & packet::kV0MarkerHasHeader) != 0) {
            const FrameHeader header = ConvertFrameHeader(block + packet::kV0MarkerBytes);
            StartFrame(header);
            groupPayloadBytes_ = header.groupPayloadBytes;
        }
        groupBytesLeft_ = groupPayloadBytes_;
        data = block + packet::kV0GroupDataOffset;
        dataBytes = size - packet::kV0GroupDataOffset;
    }

    const uint32_t n = std::min<uint32_t>(dataBytes, groupBytesLeft_);
    if (current_ != nullptr && stillExpected_ != 0) {
        // The last group of a frame is whole blocks: the bytes past the
        // frame's end are padding, not data that overflows the frame.
        const uint32_t take = std::min(n, stillExpected_);
        CopyData(data, take);
        stillExpected_ -= take;
        CheckCompletion();
    }
    groupBytesLeft_ = static_cast<uint16_t>(groupBytesLeft_ - n);
}

}  // namespace orva::stream
