// What sequences of native and plug-in cameras share: the progress read from
// the frame markers, and the decoding of a whole stream into a buffer.
#pragma once

#include <cstdint>

#include "emlib/exp/exp_state.h"

namespace orva::emlib::exp {

// Progress of the sequence from the frame markers of its stream; advances
// frames done by at most one.
rs_bool MarkerProgress(ExpState& state, i16* status, u32* bytes_done);
// Decodes each frame of the stream into image buffer hbuf; every frame must
// hold `needed` bytes inside the stream (3027 when not, or without a frame size).
rs_bool DecodeStream(i16 hcam, const ExpState& state, void* pixel_stream, i16 hbuf,
                     std::uint64_t needed);

}  // namespace orva::emlib::exp
