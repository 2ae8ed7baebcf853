// Turning a finished frame of streaming version 2 upright.
#ifndef ORVA_CHILDDRIVER_STREAM_FRAME_TURN_H
#define ORVA_CHILDDRIVER_STREAM_FRAME_TURN_H

#include "childdriver/stream/st_frame_info.h"

namespace orva::stream {

// Turns the first expectedBytes of the frame by 180 degrees (reversing bytes,
// or 16-bit samples when sixteenBitSamples) and maps its Bayer colour pattern
// to the pattern of the turned image.
void TurnFrame180(tStFrameInfo& frame, bool sixteenBitSamples);

}  // namespace orva::stream

#endif
