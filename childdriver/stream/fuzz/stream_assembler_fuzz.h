// The input layout of the stream assembler's fuzz target, shared with the
// program that writes its seed corpus.
//
//   u8  streaming version (0, 1, 2; anything else: a version the assembler ignores)
//   u8  camera side: bit 0 interlaced, bit 1 no pixel buffer, bit 2 takes no
//       frame, bit 3 gives no frame to fill
//   u8  stream tag the camera expects
//   u16 bytes per line, u16 lines (the frame buffer is at most 64 KiB)
//   then steps until the input ends:
//     u8 kind: kPacket: a run (u16 length, bytes) fed as one packet
//              kFireApiRequest: u16 slot bytes, u8 slots, u8 packets received,
//                               a run holding the request buffer
//              kRestart: stream stop and start again
#pragma once

#include <cstdint>

namespace orva::stream::fuzz {

enum Step : std::uint8_t { kPacket = 0, kFireApiRequest = 1, kRestart = 2, kStepKinds = 3 };

enum CameraFlags : std::uint8_t {
    kInterlaced = 1,
    kNoBuffer = 2,
    kTakesNoFrame = 4,
    kFillsNoFrame = 8,
};

inline constexpr std::uint32_t kMaxFrameBytes = 64 * 1024;
inline constexpr std::uint32_t kMaxPacketBytes = 0x2400;

}  // namespace orva::stream::fuzz
