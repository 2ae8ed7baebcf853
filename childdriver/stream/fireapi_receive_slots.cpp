/*
 * Hands a completed request's packets to the assembler in slot order, header quadlet stripped, and
 * returns how many were fed, leaving out those the walk skips.
 */
#include "childdriver/stream/fireapi_receive_slots.h"

namespace orva::stream {

uint32_t FeedFireApiRequest(StreamAssembler& assembler, uint8_t* buffer, uint32_t slotBytes,
                            uint32_t packetsPerRequest, uint32_t packetsReceived) {
    return ForEachReceivedPacket(buffer, slotBytes, packetsPerRequest, packetsReceived,
                                 [&assembler](uint8_t* payload, uint32_t length) {
                                     assembler.Feed(payload, length);
                                 });
}

}  // namespace orva::stream
