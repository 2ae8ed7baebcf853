#include "childdriver/stream/frame_placement.h"

#include <algorithm>

namespace orva::stream {
namespace {

// Buffer bytes an interlaced walk of n bytes consumes, skipped lines included.
uint64_t InterlacedConsumed(uint32_t lineBytes, uint32_t lineOffset, bool skipFirstLine, uint32_t n) {
    const uint64_t line = lineBytes;
    uint64_t consumed = skipFirstLine ? line : 0;
    const uint64_t room = line - lineOffset;  // rest of the current line
    if (n <= room) {
        return consumed + n;
    }
    const uint64_t beyond = n - room;
    const uint64_t moreLines = (beyond + line - 1) / line;
    return consumed + room + moreLines * line + beyond;
}

}  // namespace

bool PlaceInterlacedBytes(uint32_t lineBytes, FieldCursor& cursor, bool secondField, const uint8_t* src,
                          uint32_t n) {
    // A line length of zero cannot place anything; the frame cannot be filled.
    if (lineBytes == 0 || cursor.lineOffset > lineBytes) {
        return false;
    }
    const bool skipFirstLine = secondField && cursor.lineOffset == 0;
    if (InterlacedConsumed(lineBytes, cursor.lineOffset, skipFirstLine, n) > cursor.bytesLeft) {
        return false;
    }
    uint8_t* p = cursor.writePtr;
    uint32_t lineOffset = cursor.lineOffset;
    if (skipFirstLine) {
        p += lineBytes;
    }
    while (n > 0) {
        if (lineOffset == lineBytes) {
            lineOffset = 0;
            p += lineBytes;
        }
        const uint32_t chunk = std::min(lineBytes - lineOffset, n);
        WriteOrZero(p, src, chunk);
        if (src != nullptr) {
            src += chunk;
        }
        p += chunk;
        lineOffset += chunk;
        n -= chunk;
    }
    cursor.bytesLeft -= static_cast<uint32_t>(p - cursor.writePtr);
    cursor.writePtr = p;
    cursor.lineOffset = lineOffset;
    return true;
}

}  // namespace orva::stream
