// The readout speed table of native cameras: entry count, selection, and
// the selected entry's port, pixel time, bit depth and gains. The camera
// keeps the table; the library keeps the entry count and the pixel times.
#include "emlib/params/params_internal.h"

using namespace orva::emlib::params;

namespace {

// The entry check of every speed-table function: the count is fetched once;
// no entries give 2012.
bool EntriesKnown(i16 hcam) {
    if (!orva::emlib::core::KnownCamera(hcam)) return false;
    CameraRws& rws = RwsOf(hcam);
    if (rws.speedEntries == -1) {
        i16 entries = 0;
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
    if (!Given(out) || !EntriesKnown(hcam)) return 0;
    u8 reply[1] = {};
    if (Exchange(hcam, {0x26, op}, sizeof reply, reply) == 0) return 0;
    *out = static_cast<T>(reply[0]);
    return 1;
}

// The camera check, then by driver type: native here, plug-in cameras by
// their controller.
template <typename F>
rs_bool Route(i16 hcam, F native) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (IsPlugin(hcam)) return NoController();
    return native();
}

}  // namespace

rs_bool pl_spdtab_get_entries(i16 hcam, i16* entries) {
    if (pv_cam_get_reads(hcam) == 0 || !Given(entries)) return 0;
    *entries = static_cast<i16>(ReadsOf(hcam).speedEntries);
    RwsOf(hcam).speedEntries = *entries;
    return 1;
}

rs_bool pm_spdtab_get_bits(i16 hcam, i16* bits) { return ReadByte(hcam, 0x00, bits); }
rs_bool pm_spdtab_get_gain(i16 hcam, i16* gain) { return ReadByte(hcam, 0x1B, gain); }
rs_bool pm_spdtab_get_max_gain(i16 hcam, i16* gain) { return ReadByte(hcam, 0x01, gain); }
rs_bool pm_spdtab_get_port(i16 hcam, i16* port) { return ReadByte(hcam, 0x25, port); }

rs_bool pm_spdtab_get_port_total(i16 hcam, i16* ports) {
    if (ReadByte(hcam, 0x1A, ports) == 0) return 0;
    if (*ports == 0) *ports = 1;
    return 1;
}

rs_bool pm_spdtab_get_time(i16 hcam, u16* pixel_time) {
    if (!Given(pixel_time) || !EntriesKnown(hcam)) return 0;
    u8 reply[2] = {};
    if (Exchange(hcam, {0x26, 0x02}, sizeof reply, reply) == 0) return 0;
    *pixel_time = Be16(reply);
    KeepPixelTime(hcam, *pixel_time);
    AnnouncePixelTime(hcam);
    return 1;
}

rs_bool pm_spdtab_get_num(i16 hcam, i16* entry) {
    if (!Given(entry) || !EntriesKnown(hcam)) return 0;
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
    if (Exchange(hcam, {0x2C, g, 0x26, 0x1B}, sizeof reply, reply) == 0) return 0;
    if (reply[0] != g) {
        SetError(C2_FAILED_TO_SET_VALUE);
        return 0;
    }
    return 1;
}

rs_bool pm_spdtab_set_num(i16 hcam, i16 entry) {
    if (!EntriesKnown(hcam)) return 0;
    if (entry < 0 || entry >= RwsOf(hcam).speedEntries) {
        SetError(C2_SPEED_OUT_OF_RANGE);
        return 0;
    }
    const u8 n = static_cast<u8>(entry & 0xFF);
    u8 reply[3] = {};
    if (Exchange(hcam, {0x2B, n, 0x26, 0x29, 0x02}, sizeof reply, reply) == 0) return 0;
    if (reply[0] != n) {
        SetError(C2_FAILED_TO_SET_VALUE);
        return 0;
    }
    KeepPixelTime(hcam, Be16(reply + 1));
    if (pv_exp_set_script(hcam, 0) == 0) {
        SetError(C2_FAILED_TO_SET_VALUE);
        return 0;
    }
    AnnouncePixelTime(hcam);
    return 1;
}

rs_bool pl_spdtab_get_num(i16 hcam, i16* entry) {
    return Route(hcam, [&] { return pm_spdtab_get_num(hcam, entry); });
}
rs_bool pl_spdtab_set_num(i16 hcam, i16 entry) {
    return Route(hcam, [&] { return pm_spdtab_set_num(hcam, entry); });
}
rs_bool pl_spdtab_get_bits(i16 hcam, i16* bits) {
    return Route(hcam, [&] { return pm_spdtab_get_bits(hcam, bits); });
}
rs_bool pl_spdtab_get_time(i16 hcam, u16* pixel_time) {
    return Route(hcam, [&] { return pm_spdtab_get_time(hcam, pixel_time); });
}
rs_bool pl_spdtab_get_port(i16 hcam, i16* port) {
    return Route(hcam, [&] { return pm_spdtab_get_port(hcam, port); });
}
rs_bool pl_spdtab_get_port_total(i16 hcam, i16* ports) {
    return Route(hcam, [&] { return pm_spdtab_get_port_total(hcam, ports); });
}
rs_bool pl_spdtab_get_gain(i16 hcam, i16* gain) {
    return Route(hcam, [&] { return pm_spdtab_get_gain(hcam, gain); });
}
rs_bool pl_spdtab_get_max_gain(i16 hcam, i16* gain) {
    return Route(hcam, [&] { return pm_spdtab_get_max_gain(hcam, gain); });
}
rs_bool pl_spdtab_set_gain(i16 hcam, i16 gain) {
    return Route(hcam, [&] { return pm_spdtab_set_gain(hcam, gain); });
}
