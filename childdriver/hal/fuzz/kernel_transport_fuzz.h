// The input layout of the kernel-driver transport's fuzz target, shared with
// the program that writes its seed corpus.
//
//   u16 slot bytes of the camera record, u8 streaming version, u8 camera side
//   (stream_assembler_fuzz.h flags), u8 stream tag, u16 bytes per line,
//   u16 lines
//   then steps until the input ends, each u8 kind:
//     kList:     u32 model address, u32 alternative address: the listing
//     kConnect:  connects the record (payload bytes u16)
//     kRead:     u32 address, u16 quadlets
//     kWrite:    u32 address, a run of quadlet bytes
//     kReceive:  a run: the content of one receive buffer
//     kRealloc:  u16 payload bytes
//     kDisconnect
//   Every request the device receives takes its answer from the input at that
//   point: u8 kind (kAnswerOk, kAnswerFail, kAnswerShort), then for kAnswerOk
//   and kAnswerShort a run of reply bytes (kAnswerShort: a u16 byte count
//   first, the reply cut to it).
#pragma once

#include <cstdint>

namespace hal::kd::fuzz {

enum Step : std::uint8_t {
    kList,
    kConnect,
    kRead,
    kWrite,
    kReceive,
    kRealloc,
    kDisconnect,
    kStepKinds,
};

enum Answer : std::uint8_t { kAnswerOk, kAnswerFail, kAnswerShort, kAnswerKinds };

inline constexpr std::uint32_t kMaxReadQuadlets = 512;
inline constexpr std::uint32_t kMaxReplyBytes = 4 * kMaxReadQuadlets;

}  // namespace hal::kd::fuzz
