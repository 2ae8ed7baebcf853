// Sequences and continuous acquisition of cameras served by the controller
// plug-in: the library programs the controller (trigger mode, region list,
// exposure time, frame counts, the transfer into the client's buffer) and
// reads its status flag word and the frames it hands out; the frame markers
// and the decoding are those of native sequences.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "emlib/core/records.h"
#include "emlib/ddi/ddi.h"
#include "emlib/exp/exp_common.h"
#include "emlib/exp/exp_state.h"
#include "emlib/exp/stream.h"
#include "emlib/plugin/acquisition_internal.h"

namespace orva::emlib::plugin {
namespace {

using exp::ExpState;
using exp::Fail;
using exp::Given;

// Controller parameter numbers.
enum AcquisitionParam : u32 {
    kParamHardwareKind = 85,
    kParamTrigger = 122,
    kParamExposureTime = 127,
    kParamAcquisitionKind = 262,
    // The start calls write the next three in this order: transfer on, buffer address, then byte
    // count. With the transfer off, the address and size are not written.
    kParamToClient = 289,
    kParamAddress = 290,
    kParamSize = 291,
};
// Acquisition kinds: frames handed out newest first (buffer mode 1), or in order.
constexpr i32 kNewestKind = 3, kInOrderKind = 4;
constexpr u32 kStopMask = 0x7FFF;
constexpr i16 kNewestMode = 1, kOldestMode = 2;

// Interface kinds whose transfers are limited, and the limit.
constexpr i32 kLimitedKinds[] = {11, 20};
constexpr std::uint64_t kTransferLimit = 4194304;

// The status flag word.
constexpr u32 kReadyBits = 0x10 | 0x40;
// Looked at only after the error bits, so a word of 0x5 is a controller error and not a running
// acquisition.
constexpr u32 kRunningBit = 0x1;
constexpr u32 kIdleBits = 0x1000 | 0x2000;
// Bits a continuous status accepts without an error.
constexpr u32 kQuietBits = 0x3053;
// One error bit of the status word and the library code it is reported as.
struct StatusError {
    u32 bit;
    u16 code;
};
// In order of priority.
constexpr StatusError kStatusErrors[] = {
    {0x4, C3_STAT_CNTRL_ERROR},  {0x8, C3_STAT_CMD_ERROR},        {0x20, C3_CAM_NEVER_OPENED},
    {0x80, C3_STAT_DMA_OVERRUN}, {0x100, C3_STAT_TAXI_VIOLATION}, {0x200, C3_STAT_MAILBOX_ERROR},
    {0x400, C3_STAT_CH0_ERROR},  {0x800, C3_STAT_CH1_ERROR},
};
// Flags of a failed hand-out.
constexpr u32 kHandOutUnavailable = 0x100, kHandOutOverrun = 0x80;

// The trigger mode of an exposure mode by the controller's hardware kind.
constexpr i32 kRefused = -1;
// One exposure mode with its trigger mode for hardware kinds 3 and 8 and for every other kind;
// kRefused marks a combination that is not offered.
struct TriggerRow {
    i16 expMode;
    i32 kind3, kind8, other;
};
constexpr TriggerRow kTriggers[] = {
    {0, 20, 1, 1},         {5, 20, 1, 1},   {1, 22, 25, 3}, {2, kRefused, 24, kRefused},
    {3, 21, 23, kRefused}, {6, 26, 26, 26},
};
// Mode 1 gives 22 on hardware kind 3, 25 on kind 8 and 3 elsewhere; mode 2 is offered on kind 8
// alone. A mode without a row, such as 4, is refused on all hardware.
i32 TriggerMode(i16 expMode, u32 hardware) {
    for (const TriggerRow& row : kTriggers)
        if (row.expMode == expMode)
            return hardware == 3 ? row.kind3 : hardware == 8 ? row.kind8 : row.other;
    return kRefused;
}

i32 Call(void* controller, int entry) { return CallEntry<i32>(controller, entry, 0); }
i32 Call(void* controller, int entry, i32 value) {
    return CallEntry<i32>(controller, entry, 0, value);
}

// The camera's controller (3023) and exposure record (3019).
bool Prepared(i16 hcam, void** controller, ExpState** state) {
    *controller = ControllerOrFail(hcam);
    // The controller is looked up first, and that lookup also checks the camera number, so StateOf
    // is not reached for an unknown camera and a camera lacking both reports the bad controller.
    if (*controller == nullptr) return false;
    *state = exp::StateOf(hcam);
    if (*state == nullptr) core::SetError(C3_NO_EXP_STATE);
    return *state != nullptr;
}

// Setup stores the caller's mode as an unsigned value; it is turned back to i16 to compare with
// kNewestMode and kOldestMode.
i16 BufferMode(i16 hcam) { return static_cast<i16>(core::Entry(hcam).continuousState); }

// A chain of decode groups, one per region (its binned rows, one entry of
// its binned width), released unless it is taken.
class GroupChain {
public:
    // An early return from Configure ends here with the groups built so far. After Take the head
    // is null, so groups that now belong to the camera are not released a second time.
    ~GroupChain() { pm_script_free_groups(head_); }
    // Sets no error code of its own: on false, Configure returns whatever code the failed
    // allocation left.
    bool Append(u16 region, u16 rows, u16 width) {
        auto* g = static_cast<ScriptGroup*>(pv_malloc(sizeof(ScriptGroup), 0));
        if (g == nullptr) return false;
        *g = {rows, 1, nullptr, nullptr};
        *tail_ = g;
        // The group is linked before its entry is allocated, so a failure of the second allocation
        // still leaves the group where the destructor finds it, with null entries.
        tail_ = &g->next;
        g->entries = static_cast<ScriptGroupEntry*>(pv_malloc(sizeof(ScriptGroupEntry), 0));
        if (g->entries == nullptr) return false;
        *g->entries = {region, width};
        return true;
    }
    // Passes ownership to the caller. The tail goes back to the empty head, since a later Append
    // would otherwise write into a group the caller owns.
    ScriptGroup* Take() {
        ScriptGroup* head = head_;
        head_ = nullptr;
        tail_ = &head_;
        return head;
    }

private:
    ScriptGroup* head_ = nullptr;
    // Address of the link the next group goes into, which keeps the regions in order without
    // walking the chain. It starts inside the object itself, so a GroupChain must be used in place
    // and not copied.
    ScriptGroup** tail_ = &head_;
};

// What sequence and continuous setups share: the trigger mode, the region
// list (whose decode groups become the camera's), the exposure time and the
// frame bytes. 0, or the code of the failure.
u16 Configure(i16 hcam, void* controller, ExpState& state, u16 rgn_total, const rgn_type* rgn_array,
              i16 exp_mode, u32 exposure_time) {
    // Stays 0 if the read does not fill it in, which selects the column for other hardware.
    u32 hardware = 0;
    GetInteger(controller, kParamHardwareKind, &hardware);
    const i32 trigger = TriggerMode(exp_mode, hardware);
    if (trigger == kRefused) return C3_EXP_MODE_NOT_SUPPORTED;
    // A null list is accepted only together with a count of 0.
    if (rgn_total > 0 && rgn_array == nullptr) return C0_NULL_POINTER;
    // Binnings divide the group sizes: every region is checked before the
    // controller's list is touched.
    for (u16 i = 0; i < rgn_total; ++i) {
        const rgn_type& g = rgn_array[i];
        // A zero binning would divide by zero below, and a reversed range would give a negative
        // size that the cast to u16 turns into a large one.
        if (g.sbin == 0 || g.pbin == 0 || g.s2 < g.s1 || g.p2 < g.p1) return C3_BAD_REGION;
    }
    // Bad arguments have all been refused by now. Failures after this line come from allocation or
    // the frame size and do not undo what the controller was told.
    SetInteger(controller, kParamTrigger, trigger);
    Call(controller, kEntryBeforeRegions);
    Call(controller, kEntryBeginRegions);
    GroupChain chain;
    for (u16 i = 0; i < rgn_total; ++i) {
        const rgn_type& g = rgn_array[i];
        // Rows and columns that do not fill a whole bin are dropped: rows 0 to 9 binned by 3 give
        // 3 rows. The rows follow the parallel range and the width the serial range.
        if (!chain.Append(i, static_cast<u16>((g.p2 - g.p1 + 1) / g.pbin),
                          static_cast<u16>((g.s2 - g.s1 + 1) / g.sbin)))
            return static_cast<u16>(core::ErrorCode());
        // Both binnings are sent before the region they belong to. CallEntry is used directly
        // because Call would widen the 16-bit value to i32.
        CallEntry<i32>(controller, kEntrySerialBin, 0, static_cast<i16>(g.sbin));
        CallEntry<i32>(controller, kEntryParallelBin, 0, static_cast<i16>(g.pbin));
        // The controller counts from 1 and takes the parallel coordinate first: p 0 to 1039 and s
        // 0 to 1391 become 1, 1, 1040, 1392.
        i32 rect[4] = {g.p1 + 1, g.s1 + 1, g.p2 + 1, g.s2 + 1};
        CallEntry<i32>(controller, kEntryAddRegion, 0, static_cast<i32*>(rect),
                       static_cast<i32>(i));
        Call(controller, kEntryAfterRegion, 1);
        Call(controller, kEntryAfterRegionToo, 1);
    }
    Call(controller, kEntryEndRegions);
    // The camera's old groups are released only once the new chain is complete, so an allocation
    // failure in the loop leaves the old decode list whole.
    pm_script_free_groups(state.groups);
    state.groups = chain.Take();

    // Resolution index 1 means microseconds, 2 seconds and anything else milliseconds: an exposure
    // time of 250 becomes 0.00025, 250 or 0.25 seconds.
    const u16 unit = core::RwsOf(hcam).expResIndex;
    const double seconds = unit == 1   ? exposure_time / 1e6
                           : unit == 2 ? static_cast<double>(exposure_time)
                                       : exposure_time / 1e3;
    SetDouble(controller, kParamExposureTime, seconds);

    // Must follow the region list, because the size is worked out from the frame the controller
    // reports for it. The oversized value FrameBytes gives on overflow is refused by the next
    // line.
    const std::uint64_t frameBytes = FrameBytes(controller);
    if (frameBytes > 0xFFFFFFFFu) return C3_BAD_FRAME_SIZE;
    state.frameBytes = static_cast<u32>(frameBytes);
    return 0;
}

// The acquisition kind of a buffer mode.
i32 KindOf(i16 bufferMode) { return bufferMode == kNewestMode ? kNewestKind : kInOrderKind; }

// Asks the controller for a frame; on failure the code its flags give.
bool HandOut(void* controller, void** frame) {
    i32 aux = 0;
    u32 flags = 0;
    // A nonzero answer is success. The frame is not released here: the latest-frame call does so
    // at once, the oldest-frame call leaves it to the unlock call.
    if (CallEntry<i32>(controller, kEntryHandOut, 0, frame, &aux, &flags) != 0) return true;
    core::SetError(HandOutFailure(flags));
    return false;
}

// A frame call's controller in the buffer mode it needs (else 3030).
void* FrameController(i16 hcam, i16 mode) {
    void* controller = ControllerOrFail(hcam);
    // The mode must match exactly. Setup treats every mode other than 1 as in order, yet a camera
    // set up with mode 3 is refused by both kinds of frame call.
    if (controller != nullptr && BufferMode(hcam) != mode) {
        core::SetError(C3_FRAME_BAD_MODE);
        return nullptr;
    }
    return controller;
}

// A library parameter written from a small integer; the value sits in a
// zeroed scratch wide enough for any parameter type.
void SetLibraryParam(i16 hcam, u32 param, i32 value) {
    alignas(8) unsigned char scratch[8] = {};
    // The value fills the first four bytes, so on a little-endian machine a parameter of 1, 2, 4
    // or 8 bytes reads the same number, provided it is small and not negative, as all the values
    // passed here are.
    std::memcpy(scratch, &value, sizeof value);
    pl_set_param(hcam, param, scratch);
}

}  // namespace

std::uint64_t FramePixels(void* controller) {
    // A negative answer counts as 0; cast directly it would become an enormous width. Two i32
    // values multiplied cannot overflow 64 bits.
    const auto width = static_cast<std::uint64_t>(std::max(Call(controller, kEntryFrameWidth), 0));
    const auto height =
        static_cast<std::uint64_t>(std::max(Call(controller, kEntryFrameHeight), 0));
    return width * height;
}

std::uint64_t FrameBytes(void* controller) {
    const auto bytesPerPixel =
        static_cast<std::uint64_t>(std::max(Call(controller, kEntryBytesPerPixel), 0));
    const std::uint64_t pixels = FramePixels(controller);
    // Answers whose product does not fit give a size no transfer can take.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max() / 8 * 4;
    // Compared by division so that the test itself cannot overflow. The limit is a multiple of 4
    // and leaves room for the 3 added in the rounding below.
    if (bytesPerPixel != 0 && pixels > kMax / bytesPerPixel) return kMax;
    // Nine pixels of one byte each take 12 bytes.
    return (pixels * bytesPerPixel + 3) / 4 * 4;
}

u32 TransferBytes(void* controller, std::uint64_t bytes) {
    const std::uint64_t pixels = FramePixels(controller);
    // Counts two bytes per pixel whatever the controller's bytes per pixel are, so this can differ
    // from FrameBytes.
    const std::uint64_t frame = (pixels + pixels % 2) * 2;
    const i32 kind = InterfaceKind(controller);
    if (std::find(std::begin(kLimitedKinds), std::end(kLimitedKinds), kind) !=
        std::end(kLimitedKinds))
        bytes = std::min(bytes, kTransferLimit);
    // Both limits are applied before the cut to whole frames, otherwise the result could end
    // inside a frame. With 1002001 pixels a frame is 2004004 bytes, so a limit of 4194304 leaves
    // two frames, 4008008 bytes.
    bytes = std::min<std::uint64_t>(bytes, 0xFFFFFFFFu);
    // A request smaller than one frame becomes 0; an empty frame skips the division.
    if (frame != 0) bytes = bytes / frame * frame;
    return static_cast<u32>(bytes);
}

// The table order decides when several bits are set: 0x84 reports the controller error and not the
// DMA overrun.
u16 StatusErrorOf(u32 word) {
    for (const StatusError& e : kStatusErrors)
        if ((word & e.bit) != 0) return e.code;
    return 0;
}

// Expects a word whose ready bits the caller has already ruled out; they are not looked at here.
StatusReading SequenceStatus(u32 word) {
    if (const u16 code = StatusErrorOf(word)) return {READOUT_FAILED, code, false};
    if ((word & kRunningBit) != 0) return {ACQUISITION_RUNNING, 0, false};
    if ((word & kIdleBits) != 0) return {READOUT_NOT_ACTIVE, 0, false};
    // Neither running, idle nor an error the word names.
    return {READOUT_FAILED, C3_UNKNOWN_ERROR, false};
}

StatusReading ContinuousStatus(u32 word) {
    // Stricter than the sequence reading: any bit outside the quiet ones is a failure, even while
    // running. A word of 0x4001 fails here with the unknown error, but SequenceStatus calls it
    // running.
    if ((word & ~kQuietBits) != 0) {
        const u16 code = StatusErrorOf(word);
        return {READOUT_FAILED, code != 0 ? code : static_cast<u16>(C3_UNKNOWN_ERROR), false};
    }
    if ((word & kRunningBit) != 0) return {ACQUISITION_RUNNING, 0, false};
    if ((word & kIdleBits) != 0) return {READOUT_NOT_ACTIVE, 0, false};
    // Reached by words such as 0 and 0x2, which say nothing new; the caller's status variable is
    // then left as it was.
    return {0, 0, true};
}

u16 HandOutFailure(u32 flags) {
    u16 code = C3_FRAME_NOT_RETURNED;
    if ((flags & kHandOutUnavailable) != 0) code = C3_TAXI_VIOLATION;
    // Tested last so that an overrun wins when both flags are set.
    if ((flags & kHandOutOverrun) != 0) code = C3_BUFFER_OVERRUN;
    return code;
}

}  // namespace orva::emlib::plugin

using namespace orva::emlib;
using namespace orva::emlib::plugin;

rs_bool pi_exp_setup_seq(i16 hcam, u16 exp_total, u16 rgn_total, rgn_type* rgn_array, i16 exp_mode,
                         u32 exposure_time, u32* stream_size) {
    void* controller = nullptr;
    ExpState* state = nullptr;
    if (!Prepared(hcam, &controller, &state) || !Given(stream_size)) return 0;
    // The status check counts framesDone up to this number, so both are set anew for each setup.
    state->frameCount = exp_total;
    state->framesDone = 0;
    if (const u16 code =
            Configure(hcam, controller, *state, rgn_total, rgn_array, exp_mode, exposure_time))
        return Fail(code);
    // Multiplied in 64 bits: 65535 frames of 100000 bytes are 6553500000 bytes, which would wrap
    // in a u32 and is refused instead.
    const std::uint64_t streamBytes = std::uint64_t{exp_total} * state->frameBytes;
    if (streamBytes > 0xFFFFFFFFu) return Fail(C3_BAD_FRAME_SIZE);
    state->streamBytes = static_cast<u32>(streamBytes);
    *stream_size = state->streamBytes;
    Call(controller, kEntryFrameCount, exp_total);
    Stop(controller, kStopMask);
    SetInteger(controller, kParamAcquisitionKind, kInOrderKind);
    Call(controller, kEntryHalt);
    Call(controller, kEntryApply);
    Call(controller, kEntryApplied);
    return 1;
}

rs_bool pi_exp_setup_cont(i16 hcam, u16 rgn_total, rgn_type* rgn_array, i16 exp_mode,
                          u32 exposure_time, u32* frame_size, i16 buffer_mode) {
    void* controller = nullptr;
    ExpState* state = nullptr;
    if (!Prepared(hcam, &controller, &state) || !Given(frame_size)) return 0;
    state->frameCount = 1;
    state->framesDone = 0;
    // The frame calls later compare with this stored mode to decide whether they are allowed.
    core::Entry(hcam).continuousState = static_cast<u16>(buffer_mode);
    if (const u16 code =
            Configure(hcam, controller, *state, rgn_total, rgn_array, exp_mode, exposure_time))
        return Fail(code);
    *frame_size = state->frameBytes;
    // The controller is programmed twice: first for a single in-order frame that is halted, then
    // from the transfer switch on with the values the continuous run uses.
    Call(controller, kEntryFrameCount, 1);
    Stop(controller, kStopMask);
    SetInteger(controller, kParamAcquisitionKind, kInOrderKind);
    Call(controller, kEntryHalt);
    SetInteger(controller, kParamToClient, 0);
    // The entry's pluginExposure field is what serves as the frame count here.
    Call(controller, kEntryFrameCount, static_cast<i16>(core::Entry(hcam).pluginExposure));
    Stop(controller, kStopMask);
    SetInteger(controller, kParamAcquisitionKind, KindOf(buffer_mode));
    // An answer of 0 means the setup was not taken; kEntryApplied is called only after a
    // successful one.
    if (Call(controller, kEntryApply) == 0) return Fail(C3_CNTRL_INIT_FAILED);
    Call(controller, kEntryApplied);
    return 1;
}

rs_bool pi_exp_start_seq(i16 hcam, void* pixel_stream) {
    void* controller = nullptr;
    ExpState* state = nullptr;
    if (!Prepared(hcam, &controller, &state)) return 0;
    if (pixel_stream != nullptr) {
        // An odd pixel count adds one 16-bit pixel before TransferBytes cuts to whole frames: a
        // single frame of 9 two-byte pixels gives 20 + 2 = 22 bytes, and 20 are programmed.
        const std::uint64_t odd = FramePixels(controller) % 2 != 0 ? 2 : 0;
        SetInteger(controller, kParamToClient, 1);
        // The controller gets the bare address, so the caller must keep the buffer in place until
        // the transfer is over.
        SetInteger(controller, kParamAddress, reinterpret_cast<std::intptr_t>(pixel_stream));
        SetInteger(controller, kParamSize, TransferBytes(controller, state->streamBytes + odd));
    } else {
        // Without a client buffer the frames are fetched one by one, and this mode is what lets
        // the oldest-frame and unlock calls through.
        core::Entry(hcam).continuousState = static_cast<u16>(kOldestMode);
        SetInteger(controller, kParamToClient, 0);
    }
    Call(controller, kEntryArm);
    Stop(controller, kStopMask);
    Call(controller, kEntryStart);
    return 1;
}

rs_bool pi_exp_start_cont(i16 hcam, void* buffer, u32 size) {
    void* controller = ControllerOrFail(hcam);
    if (controller == nullptr) return 0;
    // With no buffer the transfer stays off, as setup left it, and the controller is started
    // without being armed.
    if (buffer != nullptr) {
        SetInteger(controller, kParamToClient, 1);
        SetInteger(controller, kParamAddress, reinterpret_cast<std::intptr_t>(buffer));
        SetInteger(controller, kParamSize, TransferBytes(controller, size));
        Call(controller, kEntryArm);
    }
    Call(controller, kEntryStart);
    return 1;
}

rs_bool pi_exp_check_status(i16 hcam, i16* status, u32* bytes_arrived) {
    void* controller = nullptr;
    ExpState* state = nullptr;
    if (!Given(status) || !Given(bytes_arrived) || !Prepared(hcam, &controller, &state)) return 0;
    const u32 word = CallEntry<u32>(controller, kEntryStatusWord, 0u);
    // A ready frame is dealt with before any error bit is considered.
    if ((word & kReadyBits) != 0) {
        void* frame = nullptr;
        i32 aux = 0;
        u32 flags = 0;
        // The frame pointer is not used; a successful hand-out only has to be released again.
        if (CallEntry<i32>(controller, kEntryHandOut, 0, &frame, &aux, &flags) != 0)
            Call(controller, kEntryRelease);
        // Each poll that finds a frame ready counts one, so this call changes the state it reports
        // on.
        ++state->framesDone;
        *status = state->framesDone >= state->frameCount ? READOUT_COMPLETE : ACQUISITION_RUNNING;
        // Bytes of all frames so far: the third frame of 1000000 pixels gives 6000000. The count
        // is written only when a frame is ready.
        const std::uint64_t bytes = FramePixels(controller) * 2 * state->framesDone;
        *bytes_arrived = static_cast<u32>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu));
        return 1;
    }
    const StatusReading reading = SequenceStatus(word);
    *status = reading.status;
    // The status is stored before failing, so the caller sees READOUT_FAILED along with the error
    // code.
    return reading.code != 0 ? Fail(reading.code) : 1;
}

rs_bool pi_exp_check_cont_status(i16 hcam, i16* status, u32* bytes, u32* buffer_count) {
    if (!Given(status) || !Given(bytes) || !Given(buffer_count)) return 0;
    *buffer_count = 0;
    void* controller = ControllerOrFail(hcam);
    if (controller == nullptr) return 0;
    const u32 word = CallEntry<u32>(controller, kEntryStatusWord, 0u);
    // The frame is only reported, not taken; the latest-frame or oldest-frame call fetches it.
    if ((word & kReadyBits) != 0) {
        *status = READOUT_COMPLETE;
        *bytes =
            static_cast<u32>(std::min<std::uint64_t>(FramePixels(controller) * 2, 0xFFFFFFFFu));
        return 1;
    }
    const StatusReading reading = ContinuousStatus(word);
    if (!reading.keep) *status = reading.status;
    return reading.code != 0 ? Fail(reading.code) : 1;
}

rs_bool pi_exp_check_progress(i16 hcam, i16* status, u32* bytes_done) {
    if (!Given(status) || !Given(bytes_done) || !core::KnownCamera(hcam)) return 0;
    // The controller is not asked: progress comes from the exposure record and the markers in the
    // stream.
    ExpState* state = exp::StateOf(hcam);
    if (state == nullptr) return Fail(C3_NO_EXP_STATE);
    return exp::MarkerProgress(*state, status, bytes_done);
}

rs_bool pi_exp_finish_seq(i16 hcam, void* pixel_stream, i16 hbuf) {
    void* controller = nullptr;
    ExpState* state = nullptr;
    if (!Prepared(hcam, &controller, &state)) return 0;
    // Without a buffer handle there is nothing to decode, and the stream pointer may then be null.
    if (hbuf == 0) return 1;
    if (!Given(pixel_stream)) return 0;
    // The decode reads the controller's whole frame out of each frame of the stream.
    return exp::DecodeStream(hcam, *state, pixel_stream, hbuf, FramePixels(controller) * 2);
}

rs_bool pi_exp_abort(i16 hcam, i16 ccs_mode) {
    void* controller = ControllerOrFail(hcam);
    if (controller == nullptr) return 0;
    // The halt comes first and for every ccs mode; a mode without a row, such as 0, does nothing
    // more.
    Call(controller, kEntryHalt);
    // By ccs mode: the shutter's open mode (-1 left alone, 0 the current mode
    // kept when it is 0, 1 or 3, else set to 0) and the clear after the
    // sequence (-1 left alone).
    struct AbortRow {
        i16 ccsMode;
        i32 openMode;
        i32 postClear;
    };
    // Since 0 stands for keeping a known mode, a row cannot ask outright for open mode 0.
    constexpr i32 kLeave = -1, kKeepKnown = 0;
    static constexpr AbortRow kRows[] = {
        {1, kLeave, 0},     {2, kKeepKnown, 0}, {3, kLeave, 1},
        {4, kKeepKnown, 1}, {5, 2, kLeave},     {6, 2, 1},
    };
    for (const AbortRow& row : kRows) {
        if (row.ccsMode != ccs_mode) continue;
        if (row.openMode == kKeepKnown) {
            alignas(8) unsigned char scratch[8] = {};
            pl_get_param(hcam, PRM_SHTR_OPEN_MODE, PA_CURRENT, scratch);
            i32 mode = 0;
            std::memcpy(&mode, scratch, sizeof mode);
            // For ccs mode 2, a current open mode of 3 is written back as it is, while 4 becomes
            // 0.
            if (mode != 0 && mode != 1 && mode != 3) mode = 0;
            SetLibraryParam(hcam, PRM_SHTR_OPEN_MODE, mode);
        } else if (row.openMode != kLeave) {
            SetLibraryParam(hcam, PRM_SHTR_OPEN_MODE, row.openMode);
        }
        if (row.postClear != kLeave) SetLibraryParam(hcam, PRM_POST_SEQ_CLEAR, row.postClear);
    }
    return 1;
}

rs_bool pi_exp_get_latest_frame(i16 hcam, void** frame) {
    void* controller = FrameController(hcam, kNewestMode);
    if (controller == nullptr || !Given(frame) || !HandOut(controller, frame)) return 0;
    // Released at once, so the newest frame needs no unlock call.
    Call(controller, kEntryRelease);
    return 1;
}

rs_bool pi_exp_get_oldest_frame(i16 hcam, void** frame) {
    void* controller = FrameController(hcam, kOldestMode);
    if (controller == nullptr || !Given(frame)) return 0;
    // The frame stays held until pi_exp_unlock_oldest_frame releases it.
    return HandOut(controller, frame) ? 1 : 0;
}

rs_bool pi_exp_unlock_oldest_frame(i16 hcam) {
    void* controller = FrameController(hcam, kOldestMode);
    if (controller == nullptr) return 0;
    Call(controller, kEntryRelease);
    return 1;
}

rs_bool pi_exp_set_cont_mode(i16 hcam, i16 mode) {
    void* controller = ControllerOrFail(hcam);
    if (controller == nullptr) return 0;
    SetInteger(controller, kParamToClient, 0);
    Call(controller, kEntryFrameCount, 0);
    Stop(controller, kStopMask);
    // As in setup, any mode other than 1 selects the in-order kind.
    SetInteger(controller, kParamAcquisitionKind, KindOf(mode));
    Call(controller, kEntryApply);
    Call(controller, kEntryApplied);
    return 1;
}
