// Continuous acquisition of native cameras: a looping one-exposure script,
// a ring of frame slots in the client's buffer that the driver fills
// without end, and the client's view of it (status, newest frame, oldest
// frame and its release). The library only computes addresses and counts;
// it never copies frame data.
#include "emlib/core/core_internal.h"
#include "emlib/ddi/ddi_internal.h"
#include "emlib/exp/exp_common.h"
#include "emlib/exp/exp_state.h"
#include "emlib/exp/ring.h"
#include "emlib/exp/seq_setup.h"

namespace orva::emlib::exp {
namespace {

// The mode whose client walks oldest frames and is told of overruns.
constexpr i16 kOldestFirst = 2;

i16 BufferMode(i16 hcam) { return static_cast<i16>(core::Entry(hcam).continuousState); }

// The buffer mode in the camera entry (which the script generator reads)
// and in the transfer record (with which the driver is armed).
void SetBufferMode(i16 hcam, i16 mode) {
    core::Entry(hcam).continuousState = static_cast<u16>(mode);
    const i16 device = Device(hcam);
    if (device >= 0 && device < core::kMaxCameras) TransferOf(device).bufferMode = mode;
}

// Frames the driver had counted at the camera's last driver read since its
// start. The count only grows while the transfer is armed, so a release
// below it needs no further read.
u32& SeenArrived(i16 hcam) {
    static u32 seen[core::kMaxCameras] = {};
    return seen[hcam];
}

// The driver's status, byte count and frames arrived.
struct DriverView {
    u16 status = 0;
    u32 bytes = 0;
    u32 arrived = 0;
};
DriverView ReadDriver(i16 hcam) {
    DriverView v;
    v.status = pd_driver_get_image_data_status(Device(hcam), &v.bytes, &v.arrived);
    SeenArrived(hcam) = v.arrived;
    return v;
}

// The driver's image-data status as a continuous-acquisition status.
constexpr StatusRow kContStatusMap[] = {
    {0, EXPOSURE_IN_PROGRESS, 0}, {100, EXPOSURE_IN_PROGRESS, 0}, {101, READOUT_NOT_ACTIVE, 0},
    {103, READOUT_NOT_ACTIVE, 0}, {102, READOUT_IN_PROGRESS, 0},  {104, READOUT_FAILED, 3005},
    {105, READOUT_FAILED, 3005},  {107, READOUT_FAILED, 3003},    {108, READOUT_FAILED, 3006},
    {109, READOUT_FAILED, 3006},  {110, READOUT_FAILED, 3042},    {111, READOUT_FAILED, 3042},
    {115, READOUT_FAILED, 3043},  {117, READOUT_FAILED, 3043},
};
const StatusRow& MapStatus(u16 driver) { return FindStatus(kContStatusMap, driver); }

// The address of a slot of the ring; null when no buffer was given.
void* SlotAddress(const ExpState& state, u32 slot) {
    if (state.buffer == nullptr) return nullptr;
    return static_cast<u8*>(state.buffer) + FrameRing::Offset(slot, state.frameBytes);
}

// The record of a native camera's frame call: frames must have arrived,
// then the table must exist.
ExpState* FrameState(i16 hcam, u32 arrived) {
    if (arrived == 0) {
        core::SetError(C3_FRAME_NOT_RETURNED);
        return nullptr;
    }
    ExpState* state = StateOf(hcam);
    if (state == nullptr) core::SetError(C3_NO_EXP_STATE);
    return state;
}

}  // namespace
}  // namespace orva::emlib::exp

using namespace orva::emlib;
using namespace orva::emlib::exp;

rs_bool pl_exp_setup_cont(i16 hcam, u16 rgn_total, rgn_type* rgn_array, i16 exp_mode,
                          u32 exposure_time, u32* frame_size, i16 buffer_mode) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (StateOf(hcam) == nullptr) return Fail(C3_NO_EXP_STATE);
    if (!Native(hcam)) {
        SetBufferMode(hcam, buffer_mode);
        return pi_exp_setup_cont(hcam, rgn_total, rgn_array, exp_mode, exposure_time, frame_size,
                                 buffer_mode);
    }
    // A sequence taken later must build its own script.
    ForgetSeqSetup(hcam);
    pv_exp_set_script(hcam, 0);
    SetBufferMode(hcam, buffer_mode);
    // One exposure of a script that loops while the buffer mode is set: the
    // sequence setup with one exposure does exactly that, and leaves frame
    // bytes, stream bytes and the expected bytes at one frame.
    const rs_bool result =
        pl_exp_setup_seq(hcam, 1, rgn_total, rgn_array, exp_mode, exposure_time, frame_size);
    ForgetSeqSetup(hcam);
    return result;
}

rs_bool pl_exp_start_cont(i16 hcam, void* buffer, u32 size) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (BufferMode(hcam) == 0) return Fail(C3_EXP_MODE_NOT_SUPPORTED);
    ExpState* state = StateOf(hcam);
    if (state == nullptr) return Fail(C3_NO_EXP_STATE);
    if (buffer != nullptr) {
        // Markers of frames shorter than two words would overlap, and slot
        // 0's end marker would lie before the buffer.
        if (state->frameBytes < kMinMarkedFrame) return Fail(C3_BAD_FRAME_SIZE);
        state->buffer = buffer;
        state->framesDone = 0;
        state->framesRead = 0;
        SeenArrived(hcam) = 0;
        const u32 slots = FrameRing::SlotCount(size, state->frameBytes);
        state->frameCount = slots;
        state->streamBytes = slots * state->frameBytes;
        MarkSlots(buffer, slots, state->frameBytes);
    }
    if (!Native(hcam)) return pi_exp_start_cont(hcam, buffer, size);
    core::CameraEntry& entry = core::Entry(hcam);
    if (entry.scriptValid != 1) return Fail(C3_NO_SCRIPT);
    if (buffer != nullptr) {
        // The driver is armed for the whole ring (no slot: 163).
        entry.expBytes = state->streamBytes;
        if (pv_dd_active(hcam, buffer) == 0) return 0;
    }
    u8 start[1] = {'.'};
    if (pm_cam_write_read(hcam, kHostClass, sizeof start, start, nullptr) == 0) {
        if (buffer != nullptr) {
            // The start command's code is the one the caller sees.
            const i16 code = core::ErrorCode();
            pl_exp_abort(hcam, 2);
            core::SetError(static_cast<u16>(code));
        }
        return 0;
    }
    return 1;
}

rs_bool pl_exp_check_cont_status(i16 hcam, i16* status, u32* bytes, u32* buffer_count) {
    if (!Given(status) || !Given(bytes) || !Given(buffer_count)) return 0;
    *bytes = 0;
    *buffer_count = 0;
    if (pl_cam_check(hcam) == 0) return 0;
    if (!Native(hcam)) return pi_exp_check_cont_status(hcam, status, bytes, buffer_count);
    const DriverView driver = ReadDriver(hcam);
    const StatusRow& row = MapStatus(driver.status);
    *status = row.status;
    *bytes = driver.bytes;
    const ExpState* state = StateOf(hcam);
    if (state == nullptr) return Fail(C3_NO_EXP_STATE);
    const u32 slots = state->frameCount;
    if (slots == 0) return Fail(C3_FRAME_BAD_MODE);
    *buffer_count = FrameRing::Passes(driver.arrived, slots);
    if (row.code != 0) return Fail(row.code);
    if (FrameRing::Unread(state->framesRead, driver.arrived)) *status = READOUT_COMPLETE;
    return 1;
}

rs_bool pl_exp_get_latest_frame(i16 hcam, void** frame) {
    if (!Given(frame) || pl_cam_check(hcam) == 0) return 0;
    if (!Native(hcam)) return pi_exp_get_latest_frame(hcam, frame);
    const u32 arrived = ReadDriver(hcam).arrived;
    ExpState* state = FrameState(hcam, arrived);
    if (state == nullptr) return 0;
    const u32 slots = state->frameCount;
    *frame = SlotAddress(*state, FrameRing::NewestSlot(arrived, slots));
    // An overrun leaves R alone: the client can still walk the oldest frames.
    if (BufferMode(hcam) == kOldestFirst && FrameRing::Overrun(state->framesRead, arrived, slots))
        return Fail(C3_BUFFER_OVERRUN);
    state->framesRead = arrived;
    return 1;
}

rs_bool pl_exp_get_oldest_frame(i16 hcam, void** frame) {
    if (!Given(frame) || pl_cam_check(hcam) == 0) return 0;
    if (!Native(hcam)) return pi_exp_get_oldest_frame(hcam, frame);
    const u32 arrived = ReadDriver(hcam).arrived;
    const ExpState* state = FrameState(hcam, arrived);
    if (state == nullptr) return 0;
    const u32 slots = state->frameCount;
    *frame = SlotAddress(*state, FrameRing::OldestSlot(state->framesRead, slots));
    if (BufferMode(hcam) == kOldestFirst && FrameRing::Overrun(state->framesRead, arrived, slots))
        return Fail(C3_BUFFER_OVERRUN);
    return 1;
}

rs_bool pl_exp_unlock_oldest_frame(i16 hcam) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (!Native(hcam)) return pi_exp_unlock_oldest_frame(hcam);
    ExpState* state = StateOf(hcam);
    if (state == nullptr) return Fail(C3_NO_EXP_STATE);
    // Releasing a frame that has not arrived would make the oldest frame a
    // slot the driver has not filled yet.
    if (!FrameRing::Unread(state->framesRead, SeenArrived(hcam)) &&
        !FrameRing::Unread(state->framesRead, ReadDriver(hcam).arrived))
        return Fail(C3_FRAME_NOT_RETURNED);
    ++state->framesRead;
    return 1;
}

rs_bool pl_exp_stop_cont(i16 hcam, i16 ccs_mode) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (!Native(hcam)) return pl_exp_abort(hcam, ccs_mode);
    SetBufferMode(hcam, 0);
    return pl_exp_abort(hcam, ccs_mode);
}

rs_bool pl_exp_set_cont_mode(i16 hcam, i16 mode) {
    if (pl_cam_check(hcam) == 0) return 0;
    SetBufferMode(hcam, mode);
    if (!Native(hcam)) return pi_exp_set_cont_mode(hcam, mode);
    return 1;
}
