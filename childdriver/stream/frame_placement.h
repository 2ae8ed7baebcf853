// Placement of received bytes into a frame buffer: straight for progressive
// frames, on every second line for the fields of interlaced frames.
#ifndef ORVA_CHILDDRIVER_STREAM_FRAME_PLACEMENT_H
#define ORVA_CHILDDRIVER_STREAM_FRAME_PLACEMENT_H

#include <cstdint>

#include "childdriver/stream/st_frame_info.h"

namespace orva::stream {

// Where the next byte of the current field goes.
struct FieldCursor {
    uint8_t* writePtr = nullptr;
    uint32_t bytesLeft = 0;   // buffer bytes from writePtr to the buffer end
    uint32_t lineOffset = 0;  // bytes already written in the current line (interlaced)
};

// Writes n bytes from src (zeros when src is null) at the cursor. For an
// interlaced frame the first field fills lines 0, 2, 4 ... and the second
// field lines 1, 3, 5 ...; skipped lines count as consumed buffer bytes.
// Returns false, writing nothing, when the bytes do not fit in the buffer.
bool PlaceFieldBytes(const tStFrameInfo& frame, FieldCursor& cursor, bool secondField,
                     const uint8_t* src, uint32_t n);

}  // namespace orva::stream

#endif
