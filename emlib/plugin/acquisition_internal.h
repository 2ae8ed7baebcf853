// What the plug-in acquisition path and its exposure services share: the
// controller entries and parameter numbers they use, and the camera's
// controller looked up with the bad-controller code.
#pragma once

#include "emlib/core/core_internal.h"
#include "emlib/plugin/plugin_internal.h"

namespace orva::emlib::plugin {

enum AcquisitionEntry : int {
    kEntryApply = 1,
    kEntryHalt = 3,
    kEntrySeqTime = 102,
    kEntrySetSeqTime = 104,
    kEntrySelectUnit = 106,
    kEntryTimeUnit = 107,
    kEntryFrameWidth = 135,
    kEntryFrameHeight = 136,
    kEntrySerialBin = 156,
    kEntryParallelBin = 158,
    kEntryAddRegion = 163,
    kEntryEndRegions = 165,
    kEntryBeginRegions = 166,
    kEntryBeforeRegions = 171,
    kEntryAfterRegion = 172,
    kEntryAfterRegionToo = 174,
    kEntryStatusWord = 209,
    kEntryBytesPerPixel = 218,
    kEntryFrameCount = 248,
    kEntryStart = 310,
    kEntryApplied = 337,
    kEntryClearInterrupts = 381,
    kEntryEnableInterrupts = 383,
    kEntryHandOut = 393,
    kEntryRelease = 394,
    kEntryArm = 413,
};

// The time unit of seconds, in which the library reads and writes the
// sequence exposure time.
inline constexpr i32 kUnitSeconds = 3;

// The camera's controller, or null with the bad-controller code.
inline void* ControllerOrFail(i16 hcam) {
    void* controller = core::KnownCamera(hcam) ? core::Entry(hcam).controller : nullptr;
    if (controller == nullptr) core::SetError(C3_BAD_CONTROLLER);
    return controller;
}

}  // namespace orva::emlib::plugin
