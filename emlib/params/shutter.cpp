// The shutter: open mode, open and close delays (kept in the parameter
// cache of native cameras) and status.
#include "emlib/params/params_internal.h"

using namespace orva::emlib::params;

namespace {

// The group number keeps the two delays apart in the parameter cache, so writing one does not
// overwrite the other.
constexpr u16 kOpenDelayGroup = 0;
constexpr u16 kCloseDelayGroup = 1;

// A delay goes into the cache before the command, so the cache holds the
// written value even when the camera refuses it.
rs_bool SetDelay(i16 hcam, u16 group, u8 write, u8 read, u16 delay) {
    pm_set_cached_parameter(hcam, group, 0, &delay);
    u8 reply[2] = {};
    // The write and its read-back share one exchange. An open delay of 300 is 0x012C and goes out
    // as 30 01 2C 26 1F; the reply must decode to 300 again.
    if (Exchange(hcam, {write, Hi(delay), Lo(delay), 0x26, read}, sizeof reply, reply) == 0)
        return 0;
    if (Be16(reply) != delay) {
        SetError(C2_FAILED_TO_SET_VALUE);
        return 0;
    }
    return 1;
}

}  // namespace

rs_bool pl_shtr_get_open_mode(i16 hcam, i16* mode) {
    if (!CheckedOut(hcam, mode)) return 0;
    *mode = RwsOf(hcam).shutterOpenMode;
    return 1;
}

rs_bool pl_shtr_set_open_mode(i16 hcam, i16 mode) {
    if (pl_cam_check(hcam) == 0) return 0;
    // A mode outside 0 to 4 is not an error: both -1 and 5 become 1.
    if (mode < 0 || mode > 4) mode = 1;
    CameraRws& rws = RwsOf(hcam);
    // The comparison has to come before the store, or a change would never be seen. The flag is
    // only ever raised here, so a change already pending from another setting stays pending.
    if (rws.shutterOpenMode != mode) Entry(hcam).settingsChanged = 1;
    rws.shutterOpenMode = mode;
    if (IsPlugin(hcam)) return pi_shtr_set_open_mode(hcam, mode);
    return InvalidateScriptIfChanged(hcam);
}

rs_bool pl_shtr_get_open_dly(i16 hcam, u16* delay) {
    // The camera check comes first because IsPlugin reads the camera's entry.
    if (!CheckedOut(hcam, delay)) return 0;
    if (IsPlugin(hcam)) return pi_shtr_get_open_dly(hcam, delay);
    return pm_shtr_get_open_dly(hcam, delay);
}

rs_bool pl_shtr_set_open_dly(i16 hcam, u16 delay) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (IsPlugin(hcam)) return pi_shtr_set_open_dly(hcam, delay);
    return pm_shtr_set_open_dly(hcam, delay);
}

rs_bool pl_shtr_get_close_dly(i16 hcam, u16* delay) {
    if (!CheckedOut(hcam, delay)) return 0;
    if (IsPlugin(hcam)) return pi_shtr_get_close_dly(hcam, delay);
    return pm_shtr_get_close_dly(hcam, delay);
}

rs_bool pl_shtr_set_close_dly(i16 hcam, u16 delay) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (IsPlugin(hcam)) return pi_shtr_set_close_dly(hcam, delay);
    return pm_shtr_set_close_dly(hcam, delay);
}

rs_bool pl_shtr_get_status(i16 hcam, i16* status) {
    if (!CheckedOut(hcam, status)) return 0;
    if (IsPlugin(hcam)) return pi_shtr_get_status(hcam, status);
    return pm_shtr_get_status(hcam, status);
}

rs_bool pm_shtr_set_open_dly(i16 hcam, u16 delay) {
    return SetDelay(hcam, kOpenDelayGroup, 0x30, 0x1F, delay);
}

rs_bool pm_shtr_set_close_dly(i16 hcam, u16 delay) {
    return SetDelay(hcam, kCloseDelayGroup, 0x31, 0x20, delay);
}

rs_bool pm_shtr_get_status(i16 hcam, i16* status) {
    if (!Given(status)) return 0;
    u8 reply[9] = {};
    // On a failed exchange the caller's status is left untouched.
    if (Exchange(hcam, {0x26, 0x1D}, sizeof reply, reply) == 0) return 0;
    *status = DecodeShutterStatus(reply);
    return 1;
}
