// The reply test of a bridge packet as a function of its bytes alone, so the
// packet exchange and the fuzz target share it.
#pragma once

#include <cstddef>

#include "emlib/cvemcam.h"

namespace orva::emlib::bridge {

// Bytes of a packet's head: '#', the length word, type, status, address.
inline constexpr std::size_t kHeadBytes = 6;
// The status of a failed exchange or of a malformed reply.
inline constexpr u8 kUnknownError = 16;
// Library codes of bridge statuses start here.
inline constexpr u16 kStatusCodeBase = 7000;

// Takes the reply packet (`packet`, `packetBytes` long, as read for a reply
// of `replyLen` data bytes): when accepted, copies its data to `reply`
// (`replyLen` bytes, never more). Returns the status the exchange ends
// with: 0 success, else the bridge status (16 for a malformed reply).
u8 TakeReply(const u8* packet, std::size_t packetBytes, u16 replyLen, u8 type, u8 address,
             u8* reply);

}  // namespace orva::emlib::bridge
