// The readout-script generator's core: turns a request and a camera's
// information record into script operations and decode groups, without
// touching the camera, so it can be driven by any record.
#pragma once

#include <functional>

#include "emlib/cvemcam.h"

namespace orva::emlib::script {

// Script operation codes.
enum Op : u8 {
    kOpEnd = 0,
    kOpRepeat = 1,
    kOpRepeatEnd = 2,
    kOpTimerBase = 3,
    kOpExposeTimer = 4,
    kOpShutterOpen = 5,
    kOpShutterClose = 6,
    kOpParallelShift = 7,
    kOpParallelBin = 8,
    kOpClockAlt = 9,
    kOpPrescan = 10,
    kOpSerialSkip = 11,
    kOpSerialBin = 12,
    kOpSerialRead = 13,
    kOpClearA = 14,
    kOpClearB = 15,
    kOpExposeMode2 = 16,
    kOpImageEnd = 17,
    kOpFinalClear = 18,
    kOpPreampOn = 20,
    kOpPreampOff = 21,
    kOpFrameTransfer = 22,
    kOpAfterShift = 23,
    kOpMppOn = 24,
    kOpMppOff = 25,
    kOpStart = 27,
    kOpFlash = 28,
    kOpClockNormal = 29,
    kOpExposeTimerFine = 32,
    kOpIoPort = 33,
    kOpIoDac = 34,
    kOpIoTtl = 35,
    kOpAltClear = 36,
};

// What one generation needs besides the camera information.
struct Request {
    u16 maxOps = 0;
    u16 expTotal = 0;
    u16 rgnTotal = 0;
    const rgn_type* regions = nullptr;
    i16 expMode = 0;
    u32 exposureTime = 0;
    u32 preampOff = 0;   // exposures longer than this switch the preamplifier off
    u16 bufferMode = 0;  // non-zero: continuous acquisition
    bool altClear = false;
    bool scriptedIo = false;
    // Sends the exposure-mode command; null when the camera takes none.
    std::function<u16()> sendModeCommand;
};

// Fills script's operations, count and groups and *pixels (pixels of one
// exposure); 0 or the generation's error code. info.ordered is replaced by
// working storage for the call.
u16 Generate(const Request& request, ScriptCameraInfo& info, ReadoutScript& script, u32* pixels);

// The repeat q and timer base r of an exposure of t units; false when q
// would not fit 16 bits.
bool EncodeExposure(std::uint64_t t, u32 resolution, u32* q, u32* r);

// Emits the actions of one I/O location list through the current writer;
// the list's result (0 without scripted I/O, else 1) and *error set to
// 32009 for an action of an unknown port kind.
i16 EmitIoList(bool scriptedIo, const IoScriptAction* first, u16* error);

}  // namespace orva::emlib::script
