// The exposure services of plug-in cameras: the sequence exposure time
// (held by the controller in seconds), the exposure resolution it does not
// have, the driver buffer the plug-in does not hand out, and the interrupt
// counters.
#include "emlib/core/records.h"
#include "emlib/plugin/acquisition_internal.h"

namespace orva::emlib::plugin {
namespace {

// Units of the library's exposure unit (its exposure-resolution index: 0
// milliseconds, 1 microseconds, 2 seconds) in a second.
double PerSecond(i16 hcam) {
    switch (core::RwsOf(hcam).expResIndex) {
        case 1:
            return 1e6;
        case 2:
            return 1;
        default:
            return 1e3;
    }
}

}  // namespace
}  // namespace orva::emlib::plugin

using namespace orva::emlib;
using namespace orva::emlib::plugin;

rs_bool pi_exp_get_res(i16, u16, u32*) {
    core::SetError(C3_EXP_RES_UNAVAILABLE);
    return 0;
}

// The plug-in has no driver-buffer export among those the library looks up,
// so a plug-in camera never has a driver buffer to hand out.
rs_bool pi_exp_get_driver_buffer(i16 hcam, void**, u32*) {
    if (ControllerOrFail(hcam) == nullptr) return 0;
    core::SetError(C3_BUF_NOT_RETURNED);
    return 0;
}

rs_bool pi_exp_get_time_seq(i16 hcam, u16* time) {
    void* controller = ControllerOrFail(hcam);
    if (controller == nullptr) return 0;
    if (time == nullptr) {
        core::SetError(C0_NULL_POINTER);
        return 0;
    }
    const u16 unit = CallEntry<u16>(controller, kEntryTimeUnit, u16{0});
    CallEntry<i32>(controller, kEntrySelectUnit, 0, kUnitSeconds);
    const double seconds = CallEntry<double>(controller, kEntrySeqTime, 0.0);
    CallEntry<i32>(controller, kEntrySelectUnit, 0, static_cast<i32>(unit));
    *time = static_cast<u16>(Truncated(seconds * PerSecond(hcam)));
    return 1;
}

rs_bool pi_exp_set_time_seq(i16 hcam, u16 time) {
    void* controller = ControllerOrFail(hcam);
    if (controller == nullptr) return 0;
    CallEntry<i32>(controller, kEntrySetSeqTime, 0, time / PerSecond(hcam), kUnitSeconds);
    return 1;
}

rs_bool pi_exp_clear_ints(i16 hcam) {
    void* controller = ControllerOrFail(hcam);
    if (controller == nullptr) return 0;
    pi_clear_interrupt_counters(hcam);
    CallEntry<i32>(controller, kEntryClearInterrupts, 0);
    return 1;
}

rs_bool pi_exp_get_ints(i16 hcam, u32* counts) {
    void* controller = ControllerOrFail(hcam);
    if (controller == nullptr) return 0;
    if (counts == nullptr) {
        core::SetError(C0_NULL_POINTER);
        return 0;
    }
    *counts = InterruptCount(controller);
    return 1;
}

rs_bool pi_exp_enable_ints(i16 hcam, i16 mode) {
    void* controller = ControllerOrFail(hcam);
    if (controller == nullptr) return 0;
    CallEntry<i32>(controller, kEntryEnableInterrupts, 0, mode);
    return 1;
}
