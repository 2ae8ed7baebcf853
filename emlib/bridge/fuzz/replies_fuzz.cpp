// Arbitrary bridge replies of arbitrary lengths through the reply test and
// copy: the copy stays inside the caller's reply buffer and every outcome is
// success or a bridge status.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "emlib/bridge/bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orva::emlib;
    if (size < 4) return 0;
    // Head: reply length (u16), request type, request address; then the packet.
    const u16 replyLen = static_cast<u16>((data[0] << 8) | data[1]);
    const u8 type = data[2];
    const u8 address = data[3];
    // The packet in a buffer of its own size, the reply in one of exactly
    // replyLen bytes, so a step past either is caught.
    const std::vector<u8> packet(data + 4, data + size);
    std::vector<u8> reply(replyLen, 0xA5);
    const u8 status = bridge::TakeReply(packet.empty() ? nullptr : packet.data(), packet.size(),
                                        replyLen, type, address, reply.data());
    const u32 outcome = status == 0 ? 1u : bridge::kStatusCodeBase + status;
    if (outcome != 1 && (outcome < 7001 || outcome > 7255)) std::abort();
    // Data reach the caller only from an accepted reply.
    const bool accepted = status == 0 || (status == 1 && packet.size() >= 6 && packet[4] == 1 &&
                                          (type == 4 || type == 9 || type == 10));
    if (!accepted)
        for (u8 b : reply)
            if (b != 0xA5) std::abort();
    return 0;
}
