// Parser of streaming versions 1 and 2: one packet head with the frame
// identifier and the data offset, an optional frame header, data, trailer.
#include <algorithm>

#include "childdriver/stream/byte_order.h"
#include "childdriver/stream/stream_assembler.h"
#include "childdriver/stream/stream_packet_format.h"

namespace orva::stream {

void StreamAssembler::FeedVersion1(uint8_t* payload, uint32_t length) {
    // Too short for the packet head and the trailer.
    if (length < packet::kV1MinPacketBytes) {
        return;
    }
    uint16_t head[packet::kV1PacketHeadWords];
    for (uint32_t i = 0; i < packet::kV1PacketHeadWords; ++i) {
        head[i] = ConvertWordInPlace(payload + 2 * i);
    }
    const uint16_t flags = head[0];
    if ((flags & 0xFF) != packet::kV1FlagsLowByte || (flags & packet::kV1FlagsMustBeClear) != 0) {
        return;
    }
    const uint8_t frameId = static_cast<uint8_t>(head[1] & 0xFF);
    const uint32_t offset = (uint32_t{head[2]} & 0xFF) << 16 | head[3];

    if (current_ != nullptr && stillExpected_ != 0 && (offset != bytesReceived_ || frameId != frameId_)) {
        if (frameId == frameId_) {
            LoseData(offset - bytesReceived_);
            // The packet's data belongs at its offset: count the lost bytes
            // as received, or every later packet would be taken as a loss.
            bytesReceived_ = offset;
        } else {
            LoseData(stillExpected_);
        }
    }

    const bool frameStart = (flags & packet::kV1FlagsFrameStart) != 0;
    // A frame start too short for its frame header is no frame start.
    if (frameStart && length < packet::kV1MinStartPacketBytes) {
        return;
    }
    uint8_t* trailer = payload + length - packet::kV1TrailerBytes;
    if (ReadBigEndian32(trailer) != packet::kV1Trailer) {
        return;
    }
    WriteHost32(trailer, 0);

    const uint8_t* data = payload + packet::kV1PacketHeadBytes;
    uint32_t dataBytes = length - packet::kV1MinPacketBytes;
    if (frameStart) {
        StartFrame(ConvertFrameHeader(payload + packet::kV1PacketHeadBytes));
        bytesReceived_ = 0;
        frameId_ = frameId;
        data += packet::kFrameHeaderBytes;
        dataBytes -= packet::kFrameHeaderBytes;
    }

    const uint32_t n = std::min(dataBytes, stillExpected_);
    if (current_ != nullptr && stillExpected_ != 0) {
        CopyData(data, n);
        stillExpected_ -= n;
        CheckCompletion();
    }
    bytesReceived_ += n;
}

}  // namespace orva::stream
