// Bridge packets: a typed request to an address of the camera's interface
// electronics, exchanged in one write and read through the device layer's
// pass-through, and the reply checked before its data reach the caller.
#include "emlib/bridge/bridge.h"

#include <cstring>
#include <vector>

#include "emlib/core/core_internal.h"

namespace orva::emlib::bridge {
namespace {

constexpr u8 kMark = 0x23;  // '#'
// The length field counts type, status and address besides the data.
constexpr u32 kLengthExtra = 3;

// Types whose replies carry data even with status 1.
bool DataWithStatusOne(u8 type) { return type == 4 || type == 9 || type == 10; }

// The trace of one exchange: kept as a hook, it writes nothing.
void TraceExchange(const u8* /*request*/, std::size_t /*requestBytes*/, const u8* /*replyPacket*/,
                   std::size_t /*replyBytes*/) {}

}  // namespace

u8 TakeReply(const u8* packet, std::size_t packetBytes, u16 replyLen, u8 type, u8 address,
             u8* reply) {
    if (packet == nullptr || packetBytes < kHeadBytes) return kUnknownError;
    u8 status = 0;
    const bool accepted = pv_bridge_response_ok(packet, static_cast<u16>(replyLen + kLengthExtra),
                                                type, address, &status) != 0 &&
                          packetBytes >= kHeadBytes + replyLen;
    if (accepted) {
        if (replyLen > 0 && reply != nullptr) std::memcpy(reply, packet + kHeadBytes, replyLen);
        return status;
    }
    return status == 0 ? kUnknownError : status;
}

}  // namespace orva::emlib::bridge

using namespace orva::emlib;
using namespace orva::emlib::bridge;

rs_bool pv_bridge_response_ok(const u8* reply, u16 expected_length, u8 type, u8 address,
                              u8* status) {
    if (reply == nullptr || status == nullptr) return 0;
    *status = reply[4];
    const u16 length = static_cast<u16>((u16{reply[1]} << 8) | reply[2]);
    const bool lengthOk = length == expected_length || (*status != 0 && length == kLengthExtra);
    const bool statusOk = *status == 0 || (*status == 1 && DataWithStatusOne(type));
    return reply[0] == kMark && lengthOk && reply[3] == type && statusOk && reply[5] == address ? 1
                                                                                                : 0;
}

void pv_bridge_error_print(u8 /*status*/) {}

rs_bool pv_bridge_command(i16 dev_handle, u8 address, u8 type, u16 data_len, const u8* data,
                          u16 reply_len, u8* reply) {
    const u32 requestBytes = u32{data_len} + kHeadBytes;
    const u32 replyBytes = u32{reply_len} + kHeadBytes;
    u8 status = kUnknownError;
    // A packet whose size the length word or the transfer cannot carry is a
    // failed exchange; the device layer refuses what its driver cannot take.
    const bool fits = requestBytes <= 0xFFFF && replyBytes <= 0xFFFF &&
                      (data_len == 0 || data != nullptr) && (reply_len == 0 || reply != nullptr);
    if (fits) {
        std::vector<u8> request(requestBytes);
        const u32 length = u32{data_len} + kLengthExtra;
        request[0] = kMark;
        request[1] = static_cast<u8>(length >> 8);
        request[2] = static_cast<u8>(length);
        request[3] = type;
        request[4] = 0;
        request[5] = address;
        if (data_len > 0) std::memcpy(request.data() + kHeadBytes, data, data_len);
        std::vector<u8> answer(replyBytes, 0);
        const u16 code = pd_cam_write_read_passthrough(dev_handle, static_cast<u16>(requestBytes),
                                                       request.data(), static_cast<u16>(replyBytes),
                                                       answer.data());
        TraceExchange(request.data(), request.size(), answer.data(), answer.size());
        if (code == 0)
            status = TakeReply(answer.data(), answer.size(), reply_len, type, address, reply);
    }
    if (status == 0) return 1;
    pv_bridge_error_print(status);
    core::SetError(static_cast<u16>(kStatusCodeBase + status));
    return 0;
}
