// The per-camera exposure state that sequences, decoding and continuous
// acquisition share, in one table that exists between pl_exp_init_seq and
// pl_exp_uninit_seq.
#pragma once

#include "emlib/cvemcam.h"

namespace orva::emlib::exp {

struct ExpState {
    u32 frameBytes = 0;             // bytes of one exposure's pixel stream
    u32 streamBytes = 0;            // bytes of the whole transfer
    u32 frameCount = 0;             // exposures of the sequence
    u32 framesDone = 0;             // exposures known to be complete
    u32 framesRead = 0;             // continuous acquisition only
    void* buffer = nullptr;         // the client's stream buffer of the last start
    ScriptGroup* groups = nullptr;  // decode groups of the camera's current script
};

// Whether the table exists.
bool HaveTable();
// The camera's record, or null without the table or for a handle outside it.
ExpState* StateOf(i16 hcam);

}  // namespace orva::emlib::exp
