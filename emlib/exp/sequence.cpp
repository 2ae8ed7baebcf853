// Exposure sequences of native cameras: setup (reusing the camera's script
// or generating and sending a new one), start with the frame markers and the
// driver armed, status and progress, finish with decoding, abort, and the
// unravelling of a frame into per-region arrays.
#include <algorithm>
#include <cstring>
#include <vector>

#include "emlib/buf/buf_internal.h"
#include "emlib/core/records.h"
#include "emlib/ddi/ddi_internal.h"
#include "emlib/exp/exp_common.h"
#include "emlib/exp/exp_state.h"
#include "emlib/exp/seq_setup.h"
#include "emlib/exp/stream.h"

namespace orva::emlib::exp {
namespace {

constexpr u16 kScriptOps = 8192;
constexpr u32 kAbortPauseMillis = 200;

// The last sequence setup of a camera, every region included.
struct SeqSetupRecord {
    bool valid = false;
    u16 expTotal = 0;
    u16 rgnTotal = 0;
    std::vector<rgn_type> regions;
    i16 expMode = 0;
    u32 exposureTime = 0;

    bool Matches(u16 e, u16 n, const rgn_type* r, i16 mode, u32 time) const {
        if (!valid || expTotal != e || rgnTotal != n || expMode != mode || exposureTime != time)
            return false;
        for (u16 i = 0; i < n; ++i)
            if (std::memcmp(&regions[i], &r[i], sizeof(rgn_type)) != 0) return false;
        return true;
    }
};

SeqSetupRecord& SetupRecord(i16 hcam) {
    static SeqSetupRecord records[core::kMaxCameras];
    return records[hcam];
}

// The camera's record after the handle check, else null with 3019.
ExpState* Checked(i16 hcam) {
    if (pl_cam_check(hcam) == 0) return nullptr;
    ExpState* state = StateOf(hcam);
    if (state == nullptr) core::SetError(C3_NO_EXP_STATE);
    return state;
}

// The frame size in the record and in the device layer, which arms the
// driver with it.
void StoreFrameBytes(i16 hcam, ExpState& state, u32 frameBytes) {
    state.frameBytes = frameBytes;
    const i16 device = Device(hcam);
    if (device >= 0 && device < core::kMaxCameras) {
        TransferOf(device).frameBytes = frameBytes;
        TransferOf(device).bufferMode = static_cast<i16>(core::Entry(hcam).continuousState);
    }
}

// Releases a script buffer that did not become the camera's.
class ScriptHolder {
public:
    ~ScriptHolder() {
        // The release must not clear the code of a failed step.
        const i16 code = core::ErrorCode();
        pm_script_free(script_);
        core::SetError(static_cast<u16>(code));
    }
    ReadoutScript** Out() { return &script_; }
    ReadoutScript* operator->() { return script_; }
    ReadoutScript* Get() { return script_; }

private:
    ReadoutScript* script_ = nullptr;
};

// The stop command of a ccs mode, or -1 for none.
int StopCode(i16 ccsMode) {
    constexpr int kCodes[] = {-1, 0, 2, 1, 3, 4, 5};
    return ccsMode >= 0 && ccsMode <= 6 ? kCodes[ccsMode] : -1;
}

rs_bool NativeAbort(i16 hcam, i16 ccsMode) {
    core::SetError(0);
    if (const u16 code = pd_driver_set_image_data_idle(Device(hcam))) return Fail(code);
    const int stop = StopCode(ccsMode);
    if (stop >= 0) {
        u8 command[3] = {0x33, static_cast<u8>(stop >> 8), static_cast<u8>(stop & 0xFF)};
        pm_cam_write_read(hcam, kHostClass, sizeof command, command, nullptr);
    }
    return core::ErrorCode() == 0 ? 1 : 0;
}

// The driver's image-data status as an acquisition status.
constexpr StatusRow kStatusMap[] = {
    {0, READOUT_IN_PROGRESS, 0},  {102, READOUT_IN_PROGRESS, 0}, {100, EXPOSURE_IN_PROGRESS, 0},
    {101, READOUT_NOT_ACTIVE, 0}, {103, READOUT_COMPLETE, 0},    {104, READOUT_FAILED, 3005},
    {105, READOUT_FAILED, 3005},  {107, READOUT_FAILED, 3003},   {108, READOUT_FAILED, 166},
    {109, READOUT_FAILED, 166},   {110, READOUT_FAILED, 3042},   {111, READOUT_FAILED, 3042},
    {115, READOUT_FAILED, 3043},  {117, READOUT_FAILED, 3043},
};
const StatusRow& MapStatus(u16 driver) { return FindStatus(kStatusMap, driver); }

// Frame slots of the stream: the frame count, but never more slots than the
// stream bytes hold, so markers and progress stay inside the caller's buffer.
u32 Slots(const ExpState& state) {
    if (state.frameBytes == 0) return 0;
    return std::min<u32>(state.frameCount, state.streamBytes / state.frameBytes);
}

// A marker word of the caller's stream, read while the driver may be
// writing the stream as a device writes memory, with no lock between the
// two: a read that meets a half-written word only sees the frame as not yet
// done until the next poll. The thread checker is told so.
__attribute__((no_sanitize("thread"))) u32 Word(const void* buffer, std::uint64_t offset) {
    const volatile u8* p = static_cast<const volatile u8*>(buffer) + offset;
    u8 bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = p[i];
    u32 w = 0;
    std::memcpy(&w, bytes, sizeof w);
    return w;
}

}  // namespace

rs_bool MarkerProgress(ExpState& state, i16* status, u32* bytes_done) {
    if (state.buffer == nullptr) {
        *status = READOUT_NOT_ACTIVE;
        return 1;
    }
    const u32 frameBytes = state.frameBytes;
    *bytes_done = state.framesDone * frameBytes;
    if (state.framesDone >= state.frameCount) {
        *status = READOUT_COMPLETE;
        return 1;
    }
    if (state.framesDone >= Slots(state)) {
        // A frame the stream has no room for is never written.
        *status = READOUT_IN_PROGRESS;
        return 1;
    }
    const std::uint64_t slot = std::uint64_t{state.framesDone} * frameBytes;
    if (frameBytes >= kMinMarkedFrame && Word(state.buffer, slot) == kStartMarker) {
        *status = EXPOSURE_IN_PROGRESS;
    } else if (frameBytes >= kMinMarkedFrame &&
               Word(state.buffer, slot + frameBytes - 4) == kEndMarker) {
        *status = READOUT_IN_PROGRESS;
    } else {
        state.framesDone = std::min(state.framesDone + 1, state.frameCount);
        *bytes_done = state.framesDone * frameBytes;
        *status = state.framesDone >= state.frameCount ? READOUT_COMPLETE : EXPOSURE_IN_PROGRESS;
    }
    return 1;
}

rs_bool DecodeStream(i16 hcam, const ExpState& state, void* pixel_stream, i16 hbuf,
                     std::uint64_t needed) {
    const u32 frameBytes = state.frameBytes;
    if (frameBytes == 0 || needed > frameBytes) return Fail(C3_BAD_FRAME_SIZE);
    auto* bytes = static_cast<u8*>(pixel_stream);
    for (std::uint64_t offset = 0; offset < state.streamBytes; offset += frameBytes) {
        if (offset + needed > state.streamBytes) return Fail(C3_BAD_FRAME_SIZE);
        if (pv_decode_pixel_stream(hcam, bytes + offset, hbuf,
                                   static_cast<u16>(offset / frameBytes)) == 0)
            return 0;
    }
    return 1;
}

void ForgetSeqSetup(i16 hcam) {
    if (hcam >= 0 && hcam < core::kMaxCameras) SetupRecord(hcam).valid = false;
}

}  // namespace orva::emlib::exp

using namespace orva::emlib;
using namespace orva::emlib::exp;

rs_bool pv_exp_set_bytes(i16 hcam, u32 bytes) {
    ExpState* state = Checked(hcam);
    if (state == nullptr) return 0;
    pv_exp_set_script(hcam, 0);
    u16 granularity = 0;
    if (const u16 code = pd_driver_get_image_data_gran(Device(hcam), &granularity))
        return Fail(code);
    granularity = std::max<u16>(granularity, 2);
    const std::uint64_t rounded =
        (std::uint64_t{bytes} + granularity - 1) / granularity * granularity;
    if (rounded > 0xFFFFFFFFu) return Fail(C3_BAD_FRAME_SIZE);
    core::Entry(hcam).expBytes = static_cast<u32>(rounded);
    state->streamBytes = static_cast<u32>(rounded);
    StoreFrameBytes(hcam, *state, state->streamBytes / std::max<u32>(state->frameCount, 1));
    return 1;
}

rs_bool pv_exp_get_bytes(i16 hcam, u32* bytes) {
    if (pl_cam_check(hcam) == 0 || !Given(bytes)) return 0;
    *bytes = core::Entry(hcam).expBytes;
    return 1;
}

rs_bool pv_exp_set_frames(i16 hcam, u32 frames) {
    ExpState* state = Checked(hcam);
    if (state == nullptr) return 0;
    state->frameCount = frames;
    return 1;
}

rs_bool pv_exp_get_frames(i16 hcam, u32* frames) {
    if (!Given(frames)) return 0;
    const ExpState* state = Checked(hcam);
    if (state == nullptr) return 0;
    *frames = state->frameCount;
    return 1;
}

rs_bool pv_exp_get_status(i16 hcam, i16* status, u32* bytes) {
    if (pl_cam_check(hcam) == 0 || !Given(status) || !Given(bytes)) return 0;
    u32 frames = 0;
    *status = static_cast<i16>(pd_driver_get_image_data_status(Device(hcam), bytes, &frames));
    return 1;
}

rs_bool pl_exp_setup_seq(i16 hcam, u16 exp_total, u16 rgn_total, rgn_type* rgn_array, i16 exp_mode,
                         u32 exposure_time, u32* stream_size) {
    ExpState* state = Checked(hcam);
    if (state == nullptr) return 0;
    if (!Given(stream_size) || (rgn_total > 0 && !Given(rgn_array))) return 0;
    state->frameCount = exp_total;
    state->framesDone = 0;
    if (!Native(hcam))
        return pi_exp_setup_seq(hcam, exp_total, rgn_total, rgn_array, exp_mode, exposure_time,
                                stream_size);
    core::CameraEntry& entry = core::Entry(hcam);
    SeqSetupRecord& record = SetupRecord(hcam);
    const bool reuse = entry.scriptValid == 1 && entry.settingsChanged == 0 &&
                       record.Matches(exp_total, rgn_total, rgn_array, exp_mode, exposure_time) &&
                       state->groups != nullptr && state->buffer != nullptr;
    entry.scriptValid = reuse ? 1 : 0;
    record.valid = true;
    record.expTotal = exp_total;
    record.rgnTotal = rgn_total;
    record.regions.assign(rgn_array, rgn_array + rgn_total);
    record.expMode = exp_mode;
    record.exposureTime = exposure_time;
    if (reuse) {
        *stream_size = state->streamBytes;
        return 1;
    }
    pm_script_free_groups(state->groups);
    state->groups = nullptr;
    ScriptHolder script;
    if (pm_script_alloc(kScriptOps, script.Out()) == 0) return 0;
    u32 pixels = 0;
    if (pm_script_generate(hcam, script.Get(), kScriptOps, exp_total, rgn_total, rgn_array,
                           exp_mode, exposure_time, &pixels) == 0)
        return 0;
    const std::uint64_t frameBytes = std::uint64_t{pixels} * 2;
    const std::uint64_t streamBytes = frameBytes * exp_total;
    // A stream whose size does not fit 32 bits cannot be armed or decoded.
    if (streamBytes > 0xFFFFFFFFu) return Fail(C3_BAD_FRAME_SIZE);
    *stream_size = static_cast<u32>(streamBytes);
    entry.settingsChanged = 0;
    if (pv_exp_set_bytes(hcam, static_cast<u32>(streamBytes)) == 0) return 0;
    StoreFrameBytes(hcam, *state, static_cast<u32>(frameBytes));
    state->streamBytes = static_cast<u32>(streamBytes);
    if (script->count >= 1 && pm_script_send(hcam, script.Get()) == 0) return 0;
    entry.scriptValid = 1;
    state->groups = script->groups;
    script->groups = nullptr;
    return 1;
}

rs_bool pl_exp_start_seq(i16 hcam, void* pixel_stream) {
    ExpState* state = Checked(hcam);
    if (state == nullptr) return 0;
    if (pixel_stream != nullptr) {
        if (state->frameBytes < kMinMarkedFrame) return Fail(C3_BAD_FRAME_SIZE);
        state->buffer = pixel_stream;
        state->framesDone = 0;
        MarkSlots(pixel_stream, Slots(*state), state->frameBytes);
    }
    if (!Native(hcam)) return pi_exp_start_seq(hcam, pixel_stream);
    if (core::Entry(hcam).scriptValid != 1) return Fail(C3_NO_SCRIPT);
    if (pixel_stream != nullptr && pv_dd_active(hcam, pixel_stream) == 0) return 0;
    u8 start[1] = {'.'};
    if (pm_cam_write_read(hcam, kHostClass, sizeof start, start, nullptr) == 0) {
        if (pixel_stream != nullptr) {
            // The start command's code is the one the caller sees.
            const i16 code = core::ErrorCode();
            NativeAbort(hcam, 2);
            core::SetError(static_cast<u16>(code));
        }
        return 0;
    }
    return 1;
}

rs_bool pl_exp_check_status(i16 hcam, i16* status, u32* bytes_arrived) {
    if (!Given(status) || !Given(bytes_arrived)) return 0;
    *bytes_arrived = 0;
    if (pl_cam_check(hcam) == 0) return 0;
    if (!Native(hcam)) return pi_exp_check_status(hcam, status, bytes_arrived);
    i16 driver = 0;
    if (pv_exp_get_status(hcam, &driver, bytes_arrived) == 0) return 0;
    const StatusRow& row = MapStatus(static_cast<u16>(driver));
    *status = row.status;
    if (row.code != 0) return Fail(row.code);
    return 1;
}

rs_bool pl_exp_check_progress(i16 hcam, i16* status, u32* bytes_done) {
    if (!Given(status) || !Given(bytes_done)) return 0;
    ExpState* state = Checked(hcam);
    if (state == nullptr) return 0;
    if (!Native(hcam)) return pi_exp_check_progress(hcam, status, bytes_done);
    return MarkerProgress(*state, status, bytes_done);
}

rs_bool pl_exp_finish_seq(i16 hcam, void* pixel_stream, i16 hbuf) {
    ExpState* state = Checked(hcam);
    if (state == nullptr) return 0;
    if (!Native(hcam)) return pi_exp_finish_seq(hcam, pixel_stream, hbuf);
    pd_driver_set_image_data_idle(Device(hcam));
    if (hbuf == 0) return 1;
    if (!Given(pixel_stream)) return 0;
    // Each frame must hold what the decode groups read from it.
    return DecodeStream(hcam, *state, pixel_stream, hbuf, buf::GroupPixels(state->groups) * 2);
}

rs_bool pl_exp_abort(i16 hcam, i16 ccs_mode) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (!Native(hcam)) return pi_exp_abort(hcam, ccs_mode);
    const rs_bool result = NativeAbort(hcam, ccs_mode);
    // The camera settles before the next command.
    const i16 code = core::ErrorCode();
    pd_sleep(kAbortPauseMillis);
    core::SetError(static_cast<u16>(code));
    return result;
}

rs_bool pl_exp_get_driver_buffer(i16 hcam, void** buffer, u32* size) {
    (void)buffer;
    (void)size;
    if (pl_cam_check(hcam) == 0) return 0;
    if (!Native(hcam)) return pi_exp_get_driver_buffer(hcam, buffer, size);
    return Fail(C3_NO_DRIVER_BUFFER);
}

rs_bool pl_exp_unravel(i16 hcam, u16 selector, void* pixel_stream, u16 rgn_total,
                       rgn_type* rgn_array, u16** out) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (!Native(hcam))
        return pi_exp_unravel(hcam, selector, pixel_stream, rgn_total, rgn_array, out);
    if (rgn_total == 0) return Fail(C3_NO_REGIONS);
    if (!Given(pixel_stream) || !Given(rgn_array) || !Given(out)) return 0;
    struct Placed {
        rgn_type region;
        u16 position;
        std::uint64_t pixels;
    };
    std::vector<Placed> placed;
    placed.reserve(rgn_total);
    std::uint64_t total = 0;
    for (u16 i = 0; i < rgn_total; ++i) {
        const rgn_type& g = rgn_array[i];
        // Binnings divide and bounds size the copy: both are checked first.
        if (g.sbin == 0 || g.pbin == 0 || g.s2 < g.s1 || g.p2 < g.p1) return Fail(C3_BAD_REGION);
        const std::uint64_t n =
            std::uint64_t{(g.s2 - g.s1 + 1u) / g.sbin} * ((g.p2 - g.p1 + 1u) / g.pbin);
        placed.push_back({g, i, n});
        total += n;
    }
    // With a current setup, the regions must lie inside one of its frames.
    const ExpState* state = StateOf(hcam);
    if (state != nullptr && state->frameBytes != 0 && total * 2 > state->frameBytes)
        return Fail(C3_BAD_REGION);
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.region.s1 < b.region.s1; });
    // Where each region goes: out by list position, or the selected one only.
    std::vector<u16*> destination(rgn_total, nullptr);
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const Placed& p = placed[k];
        if (selector == 0xFFFF)
            destination[p.position] = out[p.position];
        else if (p.position == selector)
            destination[p.position] = k == selector ? out[0] : out[selector];
    }
    const auto* in = static_cast<const u16*>(pixel_stream);
    // Regions of the camera's current setup are read as its script read
    // them: side-by-side regions share their rows in the stream.
    const SeqSetupRecord& record = SetupRecord(hcam);
    if (state != nullptr && state->groups != nullptr &&
        record.Matches(record.expTotal, rgn_total, rgn_array, record.expMode,
                       record.exposureTime)) {
        std::vector<std::uint64_t> written(rgn_total, 0);
        for (const ScriptGroup* g = state->groups; g != nullptr; g = g->next)
            for (u16 r = 0; r < g->repeat; ++r)
                for (u16 i = 0; i < g->count; ++i) {
                    const ScriptGroupEntry& e = g->entries[i];
                    if (e.region < rgn_total && destination[e.region] != nullptr)
                        std::memcpy(destination[e.region] + written[e.region], in,
                                    std::size_t{e.width} * sizeof(u16));
                    if (e.region < rgn_total) written[e.region] += e.width;
                    in += e.width;
                }
        return 1;
    }
    for (const Placed& p : placed) {
        if (destination[p.position] != nullptr)
            std::memcpy(destination[p.position], in, p.pixels * sizeof(u16));
        in += p.pixels;
    }
    return 1;
}
