// Placement of received bytes into a frame buffer: straight for progressive
// frames, on every second line for the fields of interlaced frames.
#ifndef ORVA_CHILDDRIVER_STREAM_FRAME_PLACEMENT_H
#define ORVA_CHILDDRIVER_STREAM_FRAME_PLACEMENT_H

#include <cstdint>
#include <cstring>

#include "childdriver/stream/st_frame_info.h"

namespace orva::stream {

// Where the next byte of the current field goes.
struct FieldCursor {
    uint8_t* writePtr = nullptr;
    uint32_t bytesLeft = 0;   // buffer bytes from writePtr to the buffer end
    uint32_t lineOffset = 0;  // bytes already written in the current line (interlaced)
};

// Copies n bytes from src to dst, or writes n zeros when src is null.
inline void WriteOrZero(uint8_t* dst, const uint8_t* src, uint32_t n) {
    if (src != nullptr) {
        std::memcpy(dst, src, n);
    } else {
        std::memset(dst, 0, n);
    }
}

// The interlaced case of PlaceFieldBytes.
bool PlaceInterlacedBytes(uint32_t lineBytes, FieldCursor& cursor, bool secondField, const uint8_t* src,
                          uint32_t n);

// Writes n bytes from src (zeros when src is null) at the cursor. For an
// interlaced frame the first field fills lines 0, 2, 4 ... and the second
// field lines 1, 3, 5 ...; skipped lines count as consumed buffer bytes.
// Returns false, writing nothing, when the bytes do not fit in the buffer.
// Inline: a progressive frame takes this for every packet.
inline bool PlaceFieldBytes(const tStFrameInfo& frame, FieldCursor& cursor, bool secondField,
                            const uint8_t* src, uint32_t n) {
    if (n == 0) {
        return true;
    }
    if (frame.interlaced != 0) {
        return PlaceInterlacedBytes(frame.lineBytes, cursor, secondField, src, n);
    }
    if (n > cursor.bytesLeft) {
        return false;
    }
    WriteOrZero(cursor.writePtr, src, n);
    cursor.writePtr += n;
    cursor.bytesLeft -= n;
    return true;
}

}  // namespace orva::stream

#endif
