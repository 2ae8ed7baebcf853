// The small exposure services the parameters use: the sequence exposure
// time, the exposure resolutions, the interrupt counters and the readout
// time-out switch.
#include "emlib/ddi/ddi_internal.h"
#include "emlib/params/params_internal.h"

using namespace orva::emlib::params;

namespace {

i16 Device(i16 hcam) { return static_cast<i16>(Entry(hcam).devHandle); }

}  // namespace

rs_bool pl_exp_get_time_seq(i16 hcam, u16* time) {
    if (!CheckedOut(hcam, time)) return 0;
    if (IsPlugin(hcam)) return pi_exp_get_time_seq(hcam, time);
    u8 reply[2] = {};
    if (Exchange(hcam, {0x26, 0x3A}, sizeof reply, reply) == 0) return 0;
    *time = Be16(reply);
    return 1;
}

rs_bool pl_exp_set_time_seq(i16 hcam, u16 time) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (IsPlugin(hcam)) return pi_exp_set_time_seq(hcam, time);
    u8 reply[2] = {};
    if (Exchange(hcam, {0x39, Hi(time), Lo(time), 0x26, 0x3A}, sizeof reply, reply) == 0) return 0;
    if (Be16(reply) != time) {
        SetError(C3_FAILED_TO_SET_VALUE);
        return 0;
    }
    return 1;
}

rs_bool pv_exp_get_res(i16 hcam, u16 index, u32* resolution) {
    if (!CheckedOut(hcam, resolution)) return 0;
    if (IsPlugin(hcam)) return pi_exp_get_res(hcam, index, resolution);
    return pm_exp_get_res(hcam, index, resolution);
}

rs_bool pv_exp_clear_ints(i16 hcam) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (IsPlugin(hcam)) return pi_exp_clear_ints(hcam);
    pd_exp_clear_ints(Device(hcam));
    return 1;
}

rs_bool pv_exp_get_ints(i16 hcam, u32* counts) {
    if (!CheckedOut(hcam, counts)) return 0;
    if (IsPlugin(hcam)) return pi_exp_get_ints(hcam, counts);
    pd_exp_get_ints(Device(hcam), counts);
    return 1;
}

rs_bool pv_exp_enable_ints(i16 hcam, i16 mask) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (mask >= 0 && mask <= 3) {
        Entry(hcam).interruptMask = static_cast<u16>(mask);
        // The device layer counts by the same mask; a plug-in camera has no
        // device, and its waits read the mask from the slot of its index.
        const i16 slot = IsPlugin(hcam) ? hcam : Device(hcam);
        if (slot >= 0 && slot < orva::emlib::core::kMaxCameras)
            orva::emlib::TransferOf(slot).interruptMode = mask;
    }
    if (IsPlugin(hcam)) return pi_exp_enable_ints(hcam, mask);
    return 1;
}

rs_bool pv_exp_set_no_readout_timeout(i16 hcam) {
    if (pl_cam_check(hcam) == 0) return 0;
    pd_send_readout_timeout_setting_to_interface(Device(hcam), 0);
    return 1;
}

rs_bool pv_exp_reset_no_readout_timeout(i16 hcam) {
    if (pl_cam_check(hcam) == 0) return 0;
    pd_send_readout_timeout_setting_to_interface(Device(hcam), 1);
    return 1;
}
