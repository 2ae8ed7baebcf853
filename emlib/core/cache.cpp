// The parameter cache of native cameras: the shutter delays and exposure
// resolutions that readout-script generation asks for on every setup, read
// once at open; and the readers that answer from it.
#include <cstring>

#include "emlib/core/records.h"

namespace orva::emlib::core {
namespace {

// Answers shutter delay and exposure resolution queries from memory, so that they need no camera
// command. pm_init_parameter_cache marks a slot stale, asks the ordinary reader, which therefore
// goes to the camera, then stores the value and clears the mark. Later reads take the slot while
// it is current and fall back to the camera otherwise. The kinds 0, 1 and 2 index both gKinds and
// the per-camera arrays, so their order must match.
inline constexpr int kCacheSlots = 10;
inline constexpr int kKinds = 3;

struct ParamCacheEntry {
    const char* name;
    u16 type;
    u32 size;
    u32 count;  // kind 2: the library-wide exposure-resolution count
};

// Type codes of the parameter system.
constexpr u16 kTypeUns16 = 6;
constexpr u16 kTypeUns32 = 7;

// The resolution count starts at 0, so InBounds refuses that kind, and it reads as stale, until a
// camera has filled in the count.
ParamCacheEntry gKinds[kKinds] = {
    {"Shutter Open Delay", kTypeUns16, 2, 1},
    {"Shutter Close Delay", kTypeUns16, 2, 1},
    {"Exposure Resolution", kTypeUns32, 4, 0},
};

struct CameraCache {
    u16 stale[kKinds][kCacheSlots];
    u32 slot[kKinds][kCacheSlots];
};
// Every slot starts stale: nothing is cached before a camera's first open.
CameraCache* Caches() {
    static CameraCache* caches = [] {
        static CameraCache all[kMaxCameras];
        for (CameraCache& c : all)
            for (auto& kind : c.stale)
                for (u16& flag : kind) flag = 1;
        return all;
    }();
    return caches;
}

// The kind is tested before gKinds is indexed with it; keep that order.
bool InBounds(i16 hcam, u16 kind, u16 index) {
    return hcam >= 0 && hcam < kMaxCameras && kind < kKinds && index < kCacheSlots &&
           index < gKinds[kind].count;
}

// A delay answered from the cache while current, else read with 26 op.
rs_bool ReadDelay(i16 hcam, u16 kind, u8 opcode, u16* out) {
    if (out == nullptr) {
        SetError(C0_NULL_POINTER);
        return 0;
    }
    // An index or handle out of bounds also counts as dirty, so such a request goes on to
    // ReadCommand.
    if (pm_cached_param_dirty(hcam, kind, 0) == 0) {
        pm_get_cached_parameter(hcam, kind, 0, out);
        return 1;
    }
    const u8 opcodes[] = {opcode};
    // The reply comes high byte first: 0x01, 0x2C gives 300.
    u8 reply[2] = {};
    if (ReadCommand(hcam, opcodes, sizeof opcodes, sizeof reply, reply) == 0) return 0;
    *out = static_cast<u16>((reply[0] << 8) | reply[1]);
    return 1;
}

}  // namespace
}  // namespace orva::emlib::core

using namespace orva::emlib::core;

rs_bool pm_shtr_get_open_dly(i16 hcam, u16* delay) { return ReadDelay(hcam, 0, 0x1F, delay); }
rs_bool pm_shtr_get_close_dly(i16 hcam, u16* delay) { return ReadDelay(hcam, 1, 0x20, delay); }

rs_bool pm_exp_get_res(i16 hcam, u16 index, u32* resolution) {
    if (resolution == nullptr) {
        SetError(C0_NULL_POINTER);
        return 0;
    }
    if (pm_cached_param_dirty(hcam, 2, index) == 0) {
        pm_get_cached_parameter(hcam, 2, index, resolution);
        return 1;
    }
    const u8 opcodes[] = {0x40, static_cast<u8>(index >> 8), static_cast<u8>(index & 0xFF)};
    u8 reply[2] = {};
    if (ReadCommand(hcam, opcodes, sizeof opcodes, sizeof reply, reply) == 0) return 0;
    *resolution = static_cast<u32>((reply[0] << 8) | reply[1]);
    return 1;
}

rs_bool pm_init_parameter_cache(i16 hcam) {
    if (hcam < 0 || hcam >= CameraCount()) return 1;
    // Taken from the camera's reads, so those must be loaded first, as pl_cam_open does.
    gKinds[2].count = ReadsOf(hcam).expResCount;
    CameraCache& cache = Caches()[hcam];
    for (u16 kind = 0; kind < kKinds; ++kind) {
        // At most 10 values are kept. With a count of 14, indexes 0 to 9 are cached and 10 to 13
        // are read from the camera on each call.
        for (u16 i = 0; i < gKinds[kind].count && i < kCacheSlots; ++i) {
            // Without this mark the reader below would return the value of an earlier open.
            cache.stale[kind][i] = 1;
            u32 value = 0;
            rs_bool ok = 0;
            if (kind == 2) {
                ok = pm_exp_get_res(hcam, i, &value);
            } else {
                u16 delay = 0;
                ok = kind == 0 ? pm_shtr_get_open_dly(hcam, &delay)
                               : pm_shtr_get_close_dly(hcam, &delay);
                // Two bytes are stored for a delay, which on a little-endian host are the low half
                // of this widened value.
                value = delay;
            }
            if (ok != 0) pm_set_cached_parameter(hcam, kind, i, &value);
            // A failed read only leaves its slot stale; the function still returns 1 and later
            // calls ask the camera again.
            cache.stale[kind][i] = ok != 0 ? 0 : 1;
        }
    }
    return 1;
}

rs_bool pm_cached_param_dirty(i16 hcam, u16 kind, u16 index) {
    if (!InBounds(hcam, kind, index)) return 1;
    return Caches()[hcam].stale[kind][index] != 0 ? 1 : 0;
}

// Leaves the output untouched when out of bounds, so callers check pm_cached_param_dirty first. It
// copies 2 bytes for a delay and 4 for a resolution, and the target must be that large.
void pm_get_cached_parameter(i16 hcam, u16 kind, u16 index, void* value) {
    if (!InBounds(hcam, kind, index) || value == nullptr) return;
    std::memcpy(value, &Caches()[hcam].slot[kind][index], gKinds[kind].size);
}

void pm_set_cached_parameter(i16 hcam, u16 kind, u16 index, const void* value) {
    if (!InBounds(hcam, kind, index) || value == nullptr) return;
    std::memcpy(&Caches()[hcam].slot[kind][index], value, gKinds[kind].size);
}

i16 pm_get_default_speed(i16 hcam) {
    if (hcam < 0 || hcam >= CameraCount()) return 0;
    return static_cast<i16>(pd_send_transfer_speed_to_interface(
        static_cast<i16>(Entry(hcam).devHandle), RwsOf(hcam).pixelTime));
}

rs_bool pv_exp_set_script(i16 hcam, u16 value) {
    if (pl_cam_check(hcam) == 0) return 0;
    Entry(hcam).scriptValid = value;
    return 1;
}

rs_bool pv_exp_get_script(i16 hcam, u16* value) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (value == nullptr) {
        SetError(C0_NULL_POINTER);
        return 0;
    }
    *value = Entry(hcam).scriptValid;
    return 1;
}
