// What the plug-in acquisition path and its exposure services share: the
// controller entries and parameter numbers they use, and the camera's
// controller looked up with the bad-controller code.
#pragma once

#include <cstdint>

#include "emlib/core/core_internal.h"
#include "emlib/plugin/plugin_internal.h"

namespace orva::emlib::plugin {

enum AcquisitionEntry : int {
    kEntrySeqTime = 102,
    kEntrySetSeqTime = 104,
    kEntrySelectUnit = 106,
    kEntryTimeUnit = 107,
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

// --- readings of the controller's answers ---------------------------------------------------
// Pixels of the controller's frame (entries 135 and 136).
std::uint64_t FramePixels(void* controller);
// Bytes of one frame: pixels times bytes per pixel (entry 218), rounded up
// to a multiple of 4.
std::uint64_t FrameBytes(void* controller);
// Bytes of a transfer of `bytes`: limited to 4194304 for interface kinds 11
// and 20, and cut down to whole frames of 16-bit pixels (an odd pixel count
// rounded up).
u32 TransferBytes(void* controller, std::uint64_t bytes);
// What a status flag word without a ready frame says: the status, the error
// code (0 for none), or that the caller's status stays as it is.
struct StatusReading {
    i16 status;
    u16 code;
    bool keep;
};
StatusReading SequenceStatus(u32 word);
StatusReading ContinuousStatus(u32 word);
// The code of the first error bit of a status word, or 0.
u16 StatusErrorOf(u32 word);
// The code of a failed frame hand-out from its flags.
u16 HandOutFailure(u32 flags);

// The camera's controller, or null with the bad-controller code.
inline void* ControllerOrFail(i16 hcam) {
    void* controller = core::KnownCamera(hcam) ? core::Entry(hcam).controller : nullptr;
    if (controller == nullptr) core::SetError(C3_BAD_CONTROLLER);
    return controller;
}

}  // namespace orva::emlib::plugin
