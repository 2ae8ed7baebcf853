#include "childdriver/stream/frame_turn.h"

#include <algorithm>
#include <array>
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

void ReverseSamples16(uint8_t* data, uint32_t samples) {
    uint8_t* lo = data;
    uint8_t* hi = data + (samples - 1) * 2u;
    uint8_t tmp[2];
    for (; lo < hi; lo += 2, hi -= 2) {
        std::memcpy(tmp, lo, 2);
        std::memcpy(lo, hi, 2);
        std::memcpy(hi, tmp, 2);
    }
}

}  // namespace

void TurnFrame180(tStFrameInfo& frame, bool sixteenBitSamples) {
    const uint32_t bytes = std::min(frame.expectedBytes, frame.bufferSize);
    if (frame.pBuffer != nullptr && bytes > 0) {
        if (sixteenBitSamples) {
            if (bytes >= 2) {
                ReverseSamples16(frame.pBuffer, bytes / 2);
            }
        } else {
            std::reverse(frame.pBuffer, frame.pBuffer + bytes);
        }
    }
    frame.colourPattern = TurnedPattern(frame.colourPattern);
}

}  // namespace orva::stream
