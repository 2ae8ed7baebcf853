#include "childdriver/stream/frame_turn.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orva::stream {
namespace {

// A Bayer phase turned by 180 degrees becomes the opposite phase; the filter
// wheel's single colours stay as they are.
struct PatternTurn {
    uint32_t from;
    uint32_t to;
};
constexpr std::array<PatternTurn, 4> kTurnedPattern = {{{5, 8}, {6, 7}, {7, 6}, {8, 5}}};

uint32_t TurnedPattern(uint32_t pattern) {
    for (const PatternTurn& t : kTurnedPattern) {
        if (t.from == pattern) {
            return t.to;
        }
    }
    return pattern;
}

// The 1- or 2-byte units of a 64-bit word in memory order, reversed.
template <uint32_t UnitBytes>
uint64_t ReverseWord(uint64_t w) {
    const uint64_t bytesReversed = __builtin_bswap64(w);
    if constexpr (UnitBytes == 1) {
        return bytesReversed;
    } else {
        // Put the bytes of each 16-bit unit back in their order.
        return ((bytesReversed & 0x00FF00FF00FF00FFull) << 8) | ((bytesReversed >> 8) & 0x00FF00FF00FF00FFull);
    }
}

// Reverses the order of the 1- or 2-byte units in bytes [data, data + n), n
// a multiple of the unit: eight bytes at a time from both ends, the middle
// unit by unit.
template <uint32_t UnitBytes>
void ReverseUnits(uint8_t* data, uint32_t n) {
    uint8_t* lo = data;
    uint8_t* hi = data + n;
    while (hi - lo >= 16) {
        uint64_t a;
        uint64_t b;
        std::memcpy(&a, lo, 8);
        std::memcpy(&b, hi - 8, 8);
        a = ReverseWord<UnitBytes>(a);
        b = ReverseWord<UnitBytes>(b);
        std::memcpy(lo, &b, 8);
        std::memcpy(hi - 8, &a, 8);
        lo += 8;
        hi -= 8;
    }
    uint8_t unit[UnitBytes];
    while (hi - lo >= 2 * static_cast<std::ptrdiff_t>(UnitBytes)) {
        hi -= UnitBytes;
        std::memcpy(unit, lo, UnitBytes);
        std::memcpy(lo, hi, UnitBytes);
        std::memcpy(hi, unit, UnitBytes);
        lo += UnitBytes;
    }
}

}  // namespace

void TurnFrame180(tStFrameInfo& frame, bool sixteenBitSamples) {
    const uint32_t bytes = std::min(frame.expectedBytes, frame.bufferSize);
    if (frame.pBuffer != nullptr && bytes > 0) {
        if (sixteenBitSamples) {
            ReverseUnits<2>(frame.pBuffer, bytes & ~1u);
        } else {
            ReverseUnits<1>(frame.pBuffer, bytes);
        }
    }
    frame.colourPattern = TurnedPattern(frame.colourPattern);
}

}  // namespace orva::stream
