// The input layout of the camera information fuzz target, shared with the
// program that writes its seed corpus.
//
//   u8 model preset of the simulated camera (index into ModelPresets())
//   u8 bit 0: the alternative register layout
//   then overwrites until the input ends: u8 block (sim Block), u16 first
//   quadlet, a run of quadlet bytes (little-endian)
#pragma once

#include <cstdint>

namespace CV::fuzz {

inline constexpr std::uint32_t kMaxOverwriteBytes = 1024;

}  // namespace CV::fuzz
