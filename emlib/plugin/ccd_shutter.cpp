// The CCD and shutter settings of a camera the controller-manager plug-in
// serves: temperatures and the set point (the controller works in degrees,
// the library in hundredths), clear cycles, the shutter's control kind and
// close delay, and the fixed answers and refusals of what such a camera does
// not have.
#include <cstring>

#include "emlib/params/params_internal.h"
#include "emlib/plugin/plugin_internal.h"

namespace orva::emlib::plugin {
namespace {

using params::Given;

constexpr u32 kNumberTemperature = 40;
constexpr u32 kNumberCloseDelay = 266;
constexpr u32 kNumberTriggerOpen = 119;
constexpr i16 kStatusOpen = 2;

rs_bool Fail(u16 code) {
    core::SetError(code);
    return 0;
}

// The camera's controller; null (with 2015) when it has none.
void* Controller(i16 hcam) {
    void* controller = core::Entry(hcam).controller;
    if (controller == nullptr) core::SetError(C2_BAD_CONTROLLER);
    return controller;
}

// A temperature in degrees as hundredths, cut toward zero.
i16 Hundredths(double degrees) { return static_cast<i16>(Truncated(degrees * 100)); }

// A controller's double read: a status other than 1 means the value was not
// read (2016), so no made-up value is reported.
bool ReadDouble(i32 status) {
    if (status == 1) return true;
    core::SetError(C2_NOT_AVAILABLE);
    return false;
}

struct CloseDelayStep {
    u16 upTo;
    i32 code;
};
// The close-delay codes by the largest delay each stands for.
constexpr CloseDelayStep kCloseDelayCodes[] = {{5, 1}, {7, 5}, {27, 4}, {0xFFFF, 2}};

// What the shutter control does for each open mode: the control kind (0 for
// nothing) and what the trigger-open parameter gets (-1 for nothing).
struct OpenModeControl {
    i32 kind;
    i32 triggerOpen;
};
constexpr OpenModeControl kOpenModes[] = {{2, -1}, {1, 0}, {3, -1}, {1, 1}, {0, -1}};

}  // namespace
}  // namespace orva::emlib::plugin

using namespace orva::emlib;
using namespace orva::emlib::plugin;

// --- getters that ask the controller ----------------------------------------------------

rs_bool pi_ccd_get_tmp(i16 hcam, i16* temperature) {
    if (!core::KnownCamera(hcam) || !Given(temperature)) return 0;
    void* controller = Controller(hcam);
    if (controller == nullptr) return 0;
    double degrees = 0;
    if (!ReadDouble(GetDouble(controller, kNumberTemperature, &degrees))) return 0;
    *temperature = Hundredths(degrees);
    return 1;
}

rs_bool pi_ccd_get_tmp_setpoint(i16 hcam, i16* setpoint) {
    if (!core::KnownCamera(hcam) || !Given(setpoint)) return 0;
    void* controller = Controller(hcam);
    if (controller == nullptr) return 0;
    double degrees = 0;
    if (!ReadDouble(CallEntry<i32>(controller, kEntrySetPoint, 0, &degrees))) return 0;
    *setpoint = Hundredths(degrees);
    return 1;
}

rs_bool pi_ccd_get_clear_cycles(i16 hcam, u16* cycles) {
    if (!core::KnownCamera(hcam) || !Given(cycles)) return 0;
    void* controller = Controller(hcam);
    if (controller == nullptr) return 0;
    *cycles = static_cast<u16>(CallEntry<i32>(controller, kEntryClearCycles, 0));
    return 1;
}

// --- what a plug-in camera does not have -------------------------------------------------

rs_bool pi_ccd_get_adc_offset(i16 hcam, i16* offset) {
    // The offset is not read from the controller: no value and no code.
    if (!core::KnownCamera(hcam) || !Given(offset)) return 0;
    return 0;
}

rs_bool pi_ccs_get_status(i16 hcam, i16* status) {
    if (!core::KnownCamera(hcam) || !Given(status)) return 0;
    return Fail(C2_NOT_AVAILABLE);
}

rs_bool pi_ccd_get_head_ser_num_alpha(i16 hcam, char* text, u32* length) {
    if (!core::KnownCamera(hcam) || !Given(text) || !Given(length)) return 0;
    return Fail(C2_NOT_AVAILABLE);
}

rs_bool pi_cam_get_head_fw_version_alpha(i16 hcam, char* text, u32* length) {
    return pi_ccd_get_head_ser_num_alpha(hcam, text, length);
}

rs_bool pi_ccd_set_adc_offset(i16 hcam, i16) {
    if (!core::KnownCamera(hcam)) return 0;
    return Fail(C2_CANT_SET_ADC_OFFSET);
}

rs_bool pi_ccd_set_readout_port(i16 hcam, i16) {
    // The port of a plug-in camera is chosen through its speed table: no
    // value is set here, and no code.
    static_cast<void>(core::KnownCamera(hcam));
    return 0;
}

rs_bool pi_ccd_set_premask(i16 hcam, u16) {
    if (!core::KnownCamera(hcam)) return 0;
    return Fail(C2_CANT_OVERSCAN);
}
rs_bool pi_ccd_set_prescan(i16 hcam, u16 v) { return pi_ccd_set_premask(hcam, v); }
rs_bool pi_ccd_set_postmask(i16 hcam, u16 v) { return pi_ccd_set_premask(hcam, v); }
rs_bool pi_ccd_set_postscan(i16 hcam, u16 v) { return pi_ccd_set_premask(hcam, v); }
rs_bool pi_ccd_set_par_size(i16 hcam, u16 v) { return pi_ccd_set_premask(hcam, v); }
rs_bool pi_ccd_set_ser_size(i16 hcam, u16 v) { return pi_ccd_set_premask(hcam, v); }

// --- setters ---------------------------------------------------------------------------------

rs_bool pi_ccd_set_pmode(i16 hcam, i16) {
    if (!core::KnownCamera(hcam)) return 0;
    // The exposure modes a plug-in camera offers follow its clocking: the
    // timing list is built again. The mode itself is already stored.
    pi_convert_timing_enums(hcam);
    return 1;
}

rs_bool pi_ccd_set_clear_cycles(i16 hcam, u16 cycles) {
    if (!core::KnownCamera(hcam)) return 0;
    void* controller = Controller(hcam);
    if (controller == nullptr) return 0;
    CallEntry<i32>(controller, kEntrySetClearCycles, 0, static_cast<i32>(cycles));
    return 1;
}

rs_bool pi_ccd_set_tmp_setpoint(i16 hcam, i16 setpoint) {
    if (!core::KnownCamera(hcam)) return 0;
    void* controller = Controller(hcam);
    if (controller == nullptr) return 0;
    CallEntry<i32>(controller, kEntrySetSetPoint, 0, setpoint / 100.0);
    return 1;
}

// --- shutter -----------------------------------------------------------------------------------

rs_bool pi_shtr_set_open_mode(i16 hcam, i16 mode) {
    if (!core::KnownCamera(hcam)) return 0;
    void* controller = Controller(hcam);
    if (controller == nullptr) return 0;
    if (mode < 0 || mode > 4) return 1;  // the caller has replaced such a mode
    const OpenModeControl& control = kOpenModes[mode];
    if (control.kind != 0) CallEntry<i32>(controller, kEntryShutterKind, 0, control.kind);
    if (control.triggerOpen >= 0) SetInteger(controller, kNumberTriggerOpen, control.triggerOpen);
    return 1;
}

rs_bool pi_shtr_get_open_dly(i16 hcam, u16* delay) {
    if (!core::KnownCamera(hcam) || !Given(delay)) return 0;
    *delay = 0;
    return 1;
}

rs_bool pi_shtr_set_open_dly(i16 hcam, u16) {
    // Accepted; the controller has no open delay.
    return core::KnownCamera(hcam) ? 1 : 0;
}

rs_bool pi_shtr_get_close_dly(i16 hcam, u16* delay) {
    if (!core::KnownCamera(hcam) || !Given(delay)) return 0;
    void* controller = Controller(hcam);
    if (controller == nullptr) return 0;
    double value = 0;
    if (!ReadDouble(GetDouble(controller, kNumberCloseDelay, &value))) return 0;
    *delay = static_cast<u16>(Truncated(value));
    return 1;
}

rs_bool pi_shtr_set_close_dly(i16 hcam, u16 delay) {
    if (!core::KnownCamera(hcam)) return 0;
    void* controller = Controller(hcam);
    if (controller == nullptr) return 0;
    i32 code = 0;
    for (const CloseDelayStep& step : kCloseDelayCodes) {
        if (delay <= step.upTo) {
            code = step.code;
            break;
        }
    }
    CallEntry<i32>(controller, kEntryCloseDelayCode, 0, code);
    return 1;
}

rs_bool pi_shtr_get_status(i16 hcam, i16* status) {
    if (!core::KnownCamera(hcam) || !Given(status)) return 0;
    if (Controller(hcam) == nullptr) return 0;
    *status = kStatusOpen;
    return 1;
}
