// The packets of a completed FireAPI receive request, as the transport hands
// them to the stream assembler.
//
// FireAPI fills a request's buffer with consecutive packet slots: each slot
// starts with the packet's isochronous header quadlet (big-endian, data
// length in its upper 16 bits), followed by the payload. Both the packet
// count and each packet's length come from the bus side, so the walk never
// goes beyond the request's slots nor a packet beyond its own slot.
#ifndef ORVA_CHILDDRIVER_STREAM_FIREAPI_RECEIVE_SLOTS_H
#define ORVA_CHILDDRIVER_STREAM_FIREAPI_RECEIVE_SLOTS_H

#include <algorithm>
#include <cstdint>

#include "childdriver/stream/byte_order.h"
#include "childdriver/stream/stream_assembler.h"

namespace orva::stream {

inline constexpr uint32_t kIsochHeaderBytes = 4;
// Packets of this length or shorter carry no data.
inline constexpr uint32_t kFireApiShortestIgnoredPacket = 8;
// The largest packet the transport parses.
inline constexpr uint32_t kFireApiLongestPacket = 0x23F0;

// Calls fn(payload, length) for each received packet worth parsing, in slot
// order, and returns how many it handed on. At most packetsPerRequest slots
// are walked whatever packetsReceived says; a packet longer than its slot is
// cut to the slot. The header quadlets are converted to host order in place.
template <typename Fn>
uint32_t ForEachReceivedPacket(uint8_t* buffer, uint32_t slotBytes, uint32_t packetsPerRequest,
                               uint32_t packetsReceived, Fn&& fn) {
    if (buffer == nullptr || slotBytes <= kIsochHeaderBytes) {
        return 0;
    }
    const uint32_t slotPayloadBytes = slotBytes - kIsochHeaderBytes;
    const uint32_t packets = std::min(packetsReceived, packetsPerRequest);
    uint32_t handed = 0;
    uint8_t* slot = buffer;
    for (uint32_t i = 0; i < packets; ++i, slot += slotBytes) {
        const uint32_t busLength = ConvertQuadletInPlace(slot) >> 16;
        if (busLength <= kFireApiShortestIgnoredPacket || busLength > kFireApiLongestPacket) {
            continue;
        }
        const uint32_t length = std::min(busLength, slotPayloadBytes);
        if (length <= kFireApiShortestIgnoredPacket) {
            continue;
        }
        fn(slot + kIsochHeaderBytes, length);
        ++handed;
    }
    return handed;
}

// Feeds every packet of a completed request to the assembler.
uint32_t FeedFireApiRequest(StreamAssembler& assembler, uint8_t* buffer, uint32_t slotBytes,
                            uint32_t packetsPerRequest, uint32_t packetsReceived);

}  // namespace orva::stream

#endif
