// The readout speed table of native cameras: entry count, selection, and
// the selected entry's port, pixel time, bit depth and gains. The camera
// keeps the table; the library keeps the entry count and the pixel times.
#include <algorithm>

#include "emlib/params/params_internal.h"
#include "emlib/plugin/plugin_internal.h"

using namespace orva::emlib::params;

namespace {

// The entry check of every speed-table function: the count is fetched once;
// no entries give 2012.
bool EntriesKnown(i16 hcam) {
    if (!orva::emlib::core::KnownCamera(hcam)) return false;
    CameraRws& rws = RwsOf(hcam);
    // -1 marks a count not fetched yet. A fetched count of 0 is kept, so later calls fail with
    // 2012 without asking again.
    if (rws.speedEntries == -1) {
        i16 entries = 0;
        // The local variable only satisfies the output pointer. The call itself stores the count
        // in the camera's records, where the test below reads it through the reference.
        if (pl_spdtab_get_entries(hcam, &entries) == 0) return false;
    }
    if (rws.speedEntries <= 0) {
        SetError(C2_SPEED_INVALID);
        return false;
    }
    return true;
}

// A one-byte read of the selected entry: 26 op 28 00 01.
template <typename T>
rs_bool ReadByte(i16 hcam, u8 op, T* out) {
    // The pointer is checked before the entry count, so a null output costs no fetch. The output
    // is written only after a good exchange, and the unsigned byte gives 0 to 255.
    if (!Given(out) || !EntriesKnown(hcam)) return 0;
    u8 reply[1] = {};
    if (Exchange(hcam, {0x26, op}, sizeof reply, reply) == 0) return 0;
    *out = static_cast<T>(reply[0]);
    return 1;
}

// The camera check, then by driver type: native cameras by their own
// table, plug-in cameras by the table built from their controller.
template <typename Native, typename Plugin>
rs_bool Route(i16 hcam, Native native, Plugin plugin) {
    // Exactly one of the two callables runs, and it runs before Route returns, so the callers'
    // lambdas may capture their arguments by reference.
    if (pl_cam_check(hcam) == 0) return 0;
    return IsPlugin(hcam) ? plugin() : native();
}

using orva::emlib::plugin::SpeedTableOf;

// The entry check of a plug-in camera, then its controller (2015 without).
void* PluginController(i16 hcam) {
    // Null covers both failures; the error code tells them apart. No entries gives 2012 even when
    // the controller is missing as well.
    if (!EntriesKnown(hcam)) return nullptr;
    void* controller = Entry(hcam).controller;
    if (controller == nullptr) SetError(C2_BAD_CONTROLLER);
    return controller;
}

const orva::emlib::plugin::PluginSpeedEntry& Selected(i16 hcam) {
    const auto& table = SpeedTableOf(hcam);
    // The selection is held inside the fixed array, so a selected value of -1 reads entry 0. The
    // entry count is not looked at here; callers run the entry check first.
    const int i = std::clamp<int>(table.selected, 0, orva::emlib::plugin::kMaxPluginSpeeds - 1);
    return table.entries[i];
}

// The gain description's current value or maximum, 1 when there is none.
rs_bool PluginGain(i16 hcam, i16* gain, bool maximum) {
    if (!Given(gain) || !EntriesKnown(hcam)) return 0;
    void* controller = Entry(hcam).controller;
    // A missing controller fails with a gain of 0, whereas a controller without a gain parameter
    // succeeds with a gain of 1.
    if (controller == nullptr) {
        *gain = 0;
        SetError(C2_BAD_CONTROLLER);
        return 0;
    }
    orva::emlib::plugin::ControllerParamInfo info{};
    if (pi_is_avail(controller, orva::emlib::plugin::kNumberGain, &info) == 0) {
        *gain = 1;
        return 1;
    }
    const double v = maximum ? info.max : info.current;
    // Held to the 16-bit range; NaN gives 0.
    *gain = static_cast<i16>(
        std::clamp<std::int64_t>(orva::emlib::plugin::Truncated(v), -32768, 32767));
    return 1;
}

}  // namespace

rs_bool pl_spdtab_get_entries(i16 hcam, i16* entries) {
    if (pv_cam_get_reads(hcam) == 0 || !Given(entries)) return 0;
    *entries = static_cast<i16>(ReadsOf(hcam).speedEntries);
    // Each call refreshes the stored count, which EntriesKnown and the range checks of both
    // set_num functions rely on.
    RwsOf(hcam).speedEntries = *entries;
    return 1;
}

rs_bool pm_spdtab_get_bits(i16 hcam, i16* bits) { return ReadByte(hcam, 0x00, bits); }
rs_bool pm_spdtab_get_gain(i16 hcam, i16* gain) { return ReadByte(hcam, 0x1B, gain); }
rs_bool pm_spdtab_get_max_gain(i16 hcam, i16* gain) { return ReadByte(hcam, 0x01, gain); }
rs_bool pm_spdtab_get_port(i16 hcam, i16* port) { return ReadByte(hcam, 0x25, port); }

rs_bool pm_spdtab_get_port_total(i16 hcam, i16* ports) {
    if (ReadByte(hcam, 0x1A, ports) == 0) return 0;
    // A reply of zero ports is reported as one, the same answer the plug-in path gives when its
    // controller has no port parameter.
    if (*ports == 0) *ports = 1;
    return 1;
}

rs_bool pm_spdtab_get_time(i16 hcam, u16* pixel_time) {
    if (!Given(pixel_time) || !EntriesKnown(hcam)) return 0;
    u8 reply[2] = {};
    if (Exchange(hcam, {0x26, 0x02}, sizeof reply, reply) == 0) return 0;
    *pixel_time = Be16(reply);
    // The time is kept before it is announced, because AnnouncePixelTime gets only the camera
    // handle. A reply of 01 F4 keeps 500.
    KeepPixelTime(hcam, *pixel_time);
    AnnouncePixelTime(hcam);
    return 1;
}

rs_bool pm_spdtab_get_num(i16 hcam, i16* entry) {
    if (!Given(entry) || !EntriesKnown(hcam)) return 0;
    // Byte 0 is the entry number and bytes 1 and 2 are its pixel time, high byte first, so asking
    // for the number also refreshes the kept time.
    u8 reply[3] = {};
    if (Exchange(hcam, {0x26, 0x29, 0x02}, sizeof reply, reply) == 0) return 0;
    *entry = reply[0];
    KeepPixelTime(hcam, Be16(reply + 1));
    AnnouncePixelTime(hcam);
    return 1;
}

rs_bool pm_spdtab_set_gain(i16 hcam, i16 gain) {
    if (!EntriesKnown(hcam)) return 0;
    const u8 g = static_cast<u8>(gain & 0xFF);
    u8 reply[1] = {};
    // Sets and reads back in one exchange: a gain of 3 goes out as 2C 03 26 1B and must come back
    // as 03. The comparison is with the byte sent, not with the full argument.
    if (Exchange(hcam, {0x2C, g, 0x26, 0x1B}, sizeof reply, reply) == 0) return 0;
    if (reply[0] != g) {
        SetError(C2_FAILED_TO_SET_VALUE);
        return 0;
    }
    return 1;
}

rs_bool pm_spdtab_set_num(i16 hcam, i16 entry) {
    if (!EntriesKnown(hcam)) return 0;
    // The argument is signed, so both ends are tested: with 6 entries, 0 to 5 pass.
    if (entry < 0 || entry >= RwsOf(hcam).speedEntries) {
        SetError(C2_SPEED_OUT_OF_RANGE);
        return 0;
    }
    const u8 n = static_cast<u8>(entry & 0xFF);
    u8 reply[3] = {};
    // The selection is followed by the same read that pm_spdtab_get_num uses, so one reply
    // confirms the entry and brings its pixel time.
    if (Exchange(hcam, {0x2B, n, 0x26, 0x29, 0x02}, sizeof reply, reply) == 0) return 0;
    if (reply[0] != n) {
        SetError(C2_FAILED_TO_SET_VALUE);
        return 0;
    }
    KeepPixelTime(hcam, Be16(reply + 1));
    // When this fails, the camera has already confirmed the new entry and its pixel time is kept,
    // but the time is not announced to the driver.
    if (pv_exp_set_script(hcam, 0) == 0) {
        SetError(C2_FAILED_TO_SET_VALUE);
        return 0;
    }
    AnnouncePixelTime(hcam);
    return 1;
}

// This and the routed functions below leave the pointer and entry checks to the branch they call;
// Route checks only the camera.
rs_bool pl_spdtab_get_num(i16 hcam, i16* entry) {
    return Route(
        hcam, [&] { return pm_spdtab_get_num(hcam, entry); },
        [&] { return pi_spdtab_get_num(hcam, entry); });
}
rs_bool pl_spdtab_set_num(i16 hcam, i16 entry) {
    return Route(
        hcam, [&] { return pm_spdtab_set_num(hcam, entry); },
        [&] { return pi_spdtab_set_num(hcam, entry); });
}
rs_bool pl_spdtab_get_bits(i16 hcam, i16* bits) {
    return Route(
        hcam, [&] { return pm_spdtab_get_bits(hcam, bits); },
        [&] { return pi_spdtab_get_bits(hcam, bits); });
}
rs_bool pl_spdtab_get_time(i16 hcam, u16* pixel_time) {
    return Route(
        hcam, [&] { return pm_spdtab_get_time(hcam, pixel_time); },
        [&] { return pi_spdtab_get_time(hcam, pixel_time); });
}
rs_bool pl_spdtab_get_port(i16 hcam, i16* port) {
    return Route(
        hcam, [&] { return pm_spdtab_get_port(hcam, port); },
        [&] { return pi_spdtab_get_port(hcam, port); });
}
rs_bool pl_spdtab_get_port_total(i16 hcam, i16* ports) {
    return Route(
        hcam, [&] { return pm_spdtab_get_port_total(hcam, ports); },
        [&] { return pi_spdtab_get_port_total(hcam, ports); });
}
rs_bool pl_spdtab_get_gain(i16 hcam, i16* gain) {
    return Route(
        hcam, [&] { return pm_spdtab_get_gain(hcam, gain); },
        [&] { return pi_spdtab_get_gain(hcam, gain); });
}
rs_bool pl_spdtab_get_max_gain(i16 hcam, i16* gain) {
    return Route(
        hcam, [&] { return pm_spdtab_get_max_gain(hcam, gain); },
        [&] { return pi_spdtab_get_max_gain(hcam, gain); });
}
rs_bool pl_spdtab_set_gain(i16 hcam, i16 gain) {
    return Route(
        hcam, [&] { return pm_spdtab_set_gain(hcam, gain); },
        [&] { return pi_spdtab_set_gain(hcam, gain); });
}

// --- plug-in cameras ---------------------------------------------------------------------------
rs_bool pi_spdtab_get_num(i16 hcam, i16* entry) {
    // Answered from the library's table alone, so it works without a controller.
    if (!Given(entry) || !EntriesKnown(hcam)) return 0;
    *entry = SpeedTableOf(hcam).selected;
    return 1;
}

rs_bool pi_spdtab_get_bits(i16 hcam, i16* bits) {
    if (!Given(bits) || !EntriesKnown(hcam)) return 0;
    *bits = static_cast<i16>(Selected(hcam).bits);
    return 1;
}

rs_bool pi_spdtab_get_time(i16 hcam, u16* pixel_time) {
    // Reads the selected row only; unlike the native read, it neither keeps nor announces the
    // pixel time.
    if (!Given(pixel_time) || !EntriesKnown(hcam)) return 0;
    *pixel_time = Selected(hcam).pixelTime;
    return 1;
}

rs_bool pi_spdtab_get_gain(i16 hcam, i16* gain) { return PluginGain(hcam, gain, false); }
rs_bool pi_spdtab_get_max_gain(i16 hcam, i16* gain) { return PluginGain(hcam, gain, true); }

rs_bool pi_spdtab_get_port(i16 hcam, i16* port) {
    if (!Given(port)) return 0;
    void* controller = PluginController(hcam);
    if (controller == nullptr) return 0;
    u32 v = 0;
    // Only a result of 1 counts as a read value. Otherwise the port is set to 1 and the call still
    // fails.
    if (orva::emlib::plugin::GetInteger(controller, orva::emlib::plugin::kNumberReadoutPort, &v) !=
        1) {
        *port = 1;
        return 0;
    }
    // The controller counts ports from 0 and callers see them from 1: 0 to 2 become 1 to 3, and
    // anything higher is refused.
    if (v > 2) {
        SetError(C2_END);
        return 0;
    }
    *port = static_cast<i16>(v + 1);
    return 1;
}

rs_bool pi_spdtab_get_port_total(i16 hcam, i16* ports) {
    if (!Given(ports)) return 0;
    void* controller = PluginController(hcam);
    if (controller == nullptr) return 0;
    orva::emlib::plugin::ControllerParamInfo info{};
    *ports = pi_is_avail(controller, orva::emlib::plugin::kNumberReadoutPort, &info) != 0
                 ? static_cast<i16>(info.count)
                 : 1;
    return 1;
}

rs_bool pi_spdtab_set_num(i16 hcam, i16 entry) {
    if (!EntriesKnown(hcam)) return 0;
    // The entry must lie below both the count and the array size, because the row is indexed
    // directly below without the clamp that Selected applies.
    if (entry < 0 || entry >= RwsOf(hcam).speedEntries ||
        entry >= orva::emlib::plugin::kMaxPluginSpeeds) {
        SetError(C2_SPEED_OUT_OF_RANGE);
        return 0;
    }
    void* controller = PluginController(hcam);
    if (controller == nullptr) return 0;
    auto& table = SpeedTableOf(hcam);
    // Stored before the controller is written, so the table keeps the new selection even when one
    // of the writes below fails.
    table.selected = entry;
    const auto& chosen = table.entries[entry];
    orva::emlib::plugin::ControllerParamInfo info{};
    // The row's gain is written first, and only if the controller has a gain parameter. A failure
    // here returns before the speed itself is written.
    if (pi_is_avail(controller, orva::emlib::plugin::kNumberGain, &info) != 0 &&
        orva::emlib::plugin::SetInteger(controller, orva::emlib::plugin::kNumberGain,
                                        chosen.gain) == 0) {
        SetError(C2_CANT_SET_GAIN_MULT);
        return 0;
    }
    // The selector names the controller parameter that switches speeds in this table, and the row
    // holds the value to give it.
    if (orva::emlib::plugin::SetInteger(controller, table.selector, chosen.value) == 0) {
        SetError(C2_CANT_SET_SPEED);
        return 0;
    }
    return 1;
}

// Passes on the entry check's and the controller's failures.
rs_bool pi_spdtab_set_gain(i16 hcam, i16 gain) {
    void* controller = PluginController(hcam);
    if (controller == nullptr) return 0;
    orva::emlib::plugin::ControllerParamInfo info{};
    // Without a gain parameter, any gain is accepted and nothing is written, in step with
    // PluginGain answering 1.
    if (pi_is_avail(controller, orva::emlib::plugin::kNumberGain, &info) == 0) return 1;
    // Goes through the generic write, which hands a plug-in camera to pi_set_param. That function
    // must not send this id back through pl_spdtab_set_gain, which routes plug-in cameras here, or
    // the calls would never end.
    return pl_set_param(hcam, PRM_GAIN_INDEX, &gain);
}
