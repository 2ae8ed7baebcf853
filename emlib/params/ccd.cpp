// CCD properties and settings: getters answered from the camera's records,
// getters that ask the camera, and the setters with their checks.
#include <cstring>

#include "emlib/params/params_internal.h"

using namespace orva::emlib::params;

namespace {

// A getter of one value of the camera's information records.
template <typename T, typename F>
rs_bool FromReads(i16 hcam, T* out, F value) {
    // A failed check returns before out is written, so the caller's value survives.
    if (!ReadsOut(hcam, out)) return 0;
    *out = static_cast<T>(value(ReadsOf(hcam)));
    return 1;
}

// A getter of one geometry setting of the camera's kept settings.
rs_bool FromRws(i16 hcam, u16* out, u16 CameraRws::*field) {
    // The member pointer selects the field, so the six geometry getters below share this check and
    // copy.
    if (!RwsOut(hcam, out)) return 0;
    *out = RwsOf(hcam).*field;
    return 1;
}

// A native 16-bit read: 26 op 28 00 02.
rs_bool Read16(i16 hcam, u8 op, u16& value) {
    // The reply comes high byte first: 01 02 is 0x0102. A failed exchange leaves value as it was.
    u8 reply[2] = {};
    if (Exchange(hcam, {0x26, op}, sizeof reply, reply) == 0) return 0;
    value = Be16(reply);
    return 1;
}

// A native write and read-back: w v 26 op 28 00 02; another value read back
// gives 2003.
rs_bool WriteReadBack(i16 hcam, u8 write, u8 read, u16 value) {
    u8 reply[2] = {};
    // Write and read travel in one exchange. A value of 0x0102 goes out as the write opcode, 01,
    // 02, then 26 and the read opcode.
    if (Exchange(hcam, {write, Hi(value), Lo(value), 0x26, read}, sizeof reply, reply) == 0)
        return 0;
    // Only an exact match counts as success. On a mismatch the error is set, but no second write
    // restores the former value.
    if (Be16(reply) != value) {
        SetError(C2_FAILED_TO_SET_VALUE);
        return 0;
    }
    return 1;
}

// A native 16-bit getter of a value the camera keeps; a plug-in camera has
// no such reader.
template <typename T>
rs_bool AskCamera(i16 hcam, T* out, u8 op) {
    if (!CheckedOut(hcam, out)) return 0;
    // Callers that do have a plug-in route must branch to it before calling here, because this
    // ends every plug-in request with the result of NoController.
    if (IsPlugin(hcam)) return NoController();
    // The reply lands in a local first, so out changes only on success. The cast keeps the bits:
    // for a signed T, 0xFFFB becomes -5.
    u16 value = 0;
    if (Read16(hcam, op, value) == 0) return 0;
    *out = static_cast<T>(value);
    return 1;
}

// The alphanumeric texts: the capability, then the 32-byte reply.
rs_bool AlphaText(i16 hcam, char* text, u32* length, u16 CameraReads::*capability, u8 op) {
    // The records must be present before the capability is looked up in them, and both pointers
    // are checked before either is written.
    if (pv_cam_get_reads(hcam) == 0 || !Given(text) || !Given(length)) return 0;
    if (ReadsOf(hcam).*capability == 0) {
        SetError(C2_NO_ALPHA_SER_NUM);
        return 0;
    }
    if (IsPlugin(hcam)) return pi_ccd_get_head_ser_num_alpha(hcam, text, length);
    // The raw reply stays in this buffer until the exchange has succeeded; only then does
    // DecodeAlphaText fill text and supply the length.
    u8 reply[kAlphaReplyBytes] = {};
    if (Exchange(hcam, {0x26, op}, sizeof reply, reply) == 0) return 0;
    *length = DecodeAlphaText(reply, text);
    return 1;
}

// A geometry setter: kept for the readout script, no command.
rs_bool SetGeometry(i16 hcam, u16 value, u16 CameraRws::*field) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (IsPlugin(hcam)) return pi_ccd_set_premask(hcam, value);
    // A port change clears rwsValid, so the settings are fetched before one field is replaced. A
    // value stored ahead of that reread could be overwritten by it.
    if (pv_cam_get_rws(hcam) == 0) return 0;
    RwsOf(hcam).*field = value;
    return 1;
}

// This only raises the mark, so an unchanged setting cannot cancel an earlier change. Callers must
// compare before they store the new value.
void MarkChanged(i16 hcam, bool changed) {
    if (changed) Entry(hcam).settingsChanged = 1;
}

}  // namespace

// --- getters answered from the records ------------------------------------------------------

rs_bool pl_ccd_get_chip_name(i16 hcam, char* name) {
    if (!ReadsOut(hcam, name)) return 0;
    // The caller's buffer must hold 16 bytes: strncpy writes all 16, filling up a shorter name
    // with zeros.
    std::strncpy(name, ReadsOf(hcam).chipName, 16);
    return 1;
}

rs_bool pl_ccd_get_color_mode(i16 hcam, u16* mode) {
    // The record's flag is turned into a mode: any nonzero colour gives 2, so a stored 1 is
    // returned as 2.
    return FromReads(hcam, mode, [](const CameraReads& r) { return r.colour != 0 ? 2 : 0; });
}
rs_bool pl_ccd_get_cooling_mode(i16 hcam, i16* mode) {
    return FromReads(hcam, mode, [](const CameraReads& r) { return r.coolingMode; });
}
rs_bool pl_ccd_get_frame_capable(i16 hcam, u16* capable) {
    return FromReads(hcam, capable, [](const CameraReads& r) { return r.frameTransfer; });
}
rs_bool pl_ccd_get_fwell_capacity(i16 hcam, u32* capacity) {
    return FromReads(hcam, capacity, [](const CameraReads& r) { return r.fullWell; });
}
// pl_ccd_set_pmode bases its check on this value, as it does on pl_ccd_get_frame_capable.
rs_bool pl_ccd_get_mpp_capable(i16 hcam, i16* mpp) {
    return FromReads(hcam, mpp, [](const CameraReads& r) { return r.mpp; });
}
rs_bool pl_ccd_get_preamp_dly(i16 hcam, u16* delay) {
    return FromReads(hcam, delay, [](const CameraReads& r) { return r.preampDelay; });
}
rs_bool pl_ccd_get_preflash(i16 hcam, u16* preflash) {
    return FromReads(hcam, preflash, [](const CameraReads& r) { return r.preflash; });
}
rs_bool pl_ccd_get_serial_num(i16 hcam, u16* serial) {
    return FromReads(hcam, serial, [](const CameraReads& r) { return r.serialNumber; });
}
rs_bool pl_ccd_get_summing_well(i16 hcam, i16* present) {
    return FromReads(hcam, present, [](const CameraReads& r) { return r.summingWell; });
}
rs_bool pl_ccd_get_pix_par_dist(i16 hcam, u16* value) {
    return FromReads(hcam, value, [](const CameraReads& r) { return r.parallelPitch; });
}
// This parallelSize belongs to CameraReads. pl_ccd_get_par_size returns the field of the same name
// in CameraRws, which the geometry setters can change.
rs_bool pl_ccd_get_pix_par_size(i16 hcam, u16* value) {
    return FromReads(hcam, value, [](const CameraReads& r) { return r.parallelSize; });
}
rs_bool pl_ccd_get_pix_ser_dist(i16 hcam, u16* value) {
    return FromReads(hcam, value, [](const CameraReads& r) { return r.serialPitch; });
}
rs_bool pl_ccd_get_pix_ser_size(i16 hcam, u16* value) {
    return FromReads(hcam, value, [](const CameraReads& r) { return r.serialSize; });
}
rs_bool pv_ccd_get_accum_capable(i16 hcam, u16* capable) {
    return FromReads(hcam, capable, [](const CameraReads& r) { return r.accumulation; });
}

rs_bool pl_ccd_get_tmp_range(i16 hcam, i16* upper, i16* lower) {
    // Both pointers are checked before the first store, so a refused call never leaves just one
    // limit written.
    if (!ReadsOut(hcam, upper) || !Given(lower)) return 0;
    *upper = ReadsOf(hcam).tempUpper;
    *lower = ReadsOf(hcam).tempLower;
    return 1;
}

rs_bool pl_ccd_get_premask(i16 hcam, u16* v) { return FromRws(hcam, v, &CameraRws::premask); }
rs_bool pl_ccd_get_prescan(i16 hcam, u16* v) { return FromRws(hcam, v, &CameraRws::prescan); }
rs_bool pl_ccd_get_postmask(i16 hcam, u16* v) { return FromRws(hcam, v, &CameraRws::postmask); }
rs_bool pl_ccd_get_postscan(i16 hcam, u16* v) { return FromRws(hcam, v, &CameraRws::postscan); }
rs_bool pl_ccd_get_par_size(i16 hcam, u16* v) { return FromRws(hcam, v, &CameraRws::parallelSize); }
rs_bool pl_ccd_get_ser_size(i16 hcam, u16* v) { return FromRws(hcam, v, &CameraRws::serialSize); }

// The answer is the kept setting that pl_ccd_set_clear_mode stores, with no 0x26 read as in the
// getters further down.
rs_bool pl_ccd_get_clear_mode(i16 hcam, i16* mode) {
    if (!CheckedOut(hcam, mode)) return 0;
    *mode = RwsOf(hcam).clearMode;
    return 1;
}

rs_bool pl_ccd_get_pmode(i16 hcam, i16* mode) {
    if (!CheckedOut(hcam, mode)) return 0;
    *mode = RwsOf(hcam).parallelMode;
    return 1;
}

rs_bool pl_ccd_get_preamp_off_control(i16 hcam, u32* value) {
    if (!CheckedOut(hcam, value)) return 0;
    *value = RwsOf(hcam).preampOffControl;
    return 1;
}

// --- getters that ask the camera --------------------------------------------------------------

rs_bool pl_ccd_get_tmp(i16 hcam, i16* temperature) {
    if (!CheckedOut(hcam, temperature)) return 0;
    // The plug-in branch has to come first, since AskCamera turns plug-in cameras away.
    if (IsPlugin(hcam)) return pi_ccd_get_tmp(hcam, temperature);
    return AskCamera(hcam, temperature, 0x07);
}
rs_bool pl_ccd_get_tmp_setpoint(i16 hcam, i16* setpoint) {
    if (!CheckedOut(hcam, setpoint)) return 0;
    if (IsPlugin(hcam)) return pi_ccd_get_tmp_setpoint(hcam, setpoint);
    // Opcode 0x23 is also the read-back that pl_ccd_set_tmp_setpoint uses to confirm its write.
    return AskCamera(hcam, setpoint, 0x23);
}

rs_bool pl_ccd_get_clear_cycles(i16 hcam, u16* cycles) {
    // The kept count is stored first and is the whole answer for a native camera. If the plug-in
    // call then fails, cycles may still hold that kept count.
    if (!CheckedOut(hcam, cycles)) return 0;
    *cycles = RwsOf(hcam).clearCycles;
    // A plug-in camera's controller then answers its own count.
    if (IsPlugin(hcam)) return pi_ccd_get_clear_cycles(hcam, cycles);
    return 1;
}

rs_bool pl_ccd_get_adc_offset(i16 hcam, i16* offset) {
    if (!ReadsOut(hcam, offset)) return 0;
    // The capability is tested ahead of the plug-in branch, so it applies to both kinds of camera.
    if (ReadsOf(hcam).adcOffset == 0) {
        SetError(C2_CANT_SET_ADC_OFFSET);
        return 0;
    }
    if (IsPlugin(hcam)) return pi_ccd_get_adc_offset(hcam, offset);
    u16 value = 0;
    if (Read16(hcam, 0x3C, value) == 0) return 0;
    *offset = static_cast<i16>(value);
    return 1;
}

rs_bool pl_ccs_get_status(i16 hcam, i16* status) {
    if (!CheckedOut(hcam, status)) return 0;
    if (IsPlugin(hcam)) return pi_ccs_get_status(hcam, status);
    // All ten bytes are requested although only the last two, at offsets 8 and 9, are used.
    u8 reply[10] = {};
    if (Exchange(hcam, {0x26, 0x1D}, sizeof reply, reply) == 0) return 0;
    // Codes 0 to 3 pass through and anything higher is reported as 0: 00 02 gives 2, 00 07 gives
    // 0.
    const u16 value = Be16(reply + 8);
    *status = value <= 3 ? static_cast<i16>(value) : 0;
    return 1;
}

rs_bool pv_ccd_get_head_ser_num_alpha(i16 hcam, char* text, u32* length) {
    return AlphaText(hcam, text, length, &CameraReads::alphaSerial, 0x4C);
}

// A camera without this capability gets the same error code as one without the serial text,
// because AlphaText sets it for both.
rs_bool pv_cam_get_head_fw_version_alpha(i16 hcam, char* text, u32* length) {
    return AlphaText(hcam, text, length, &CameraReads::alphaFirmware, 0x58);
}

// Opcode 0x54 reads the current factor, and the setter repeats it to confirm a write; 0x53 reads
// the maximum. Plug-in cameras are refused by AskCamera.
rs_bool pm_ccd_get_gain_mult_factor(i16 hcam, u16* factor) { return AskCamera(hcam, factor, 0x54); }
rs_bool pm_ccd_get_max_gain_mult_factor(i16 hcam, u16* factor) {
    return AskCamera(hcam, factor, 0x53);
}
rs_bool pm_ccd_get_readout_port(i16 hcam, u16* port) { return AskCamera(hcam, port, 0x57); }

// --- setters -----------------------------------------------------------------------------------

rs_bool pl_ccd_set_clear_mode(i16 hcam, i16 mode) {
    if (pl_cam_check(hcam) == 0) return 0;
    // The range is checked before anything is stored, so a refused mode leaves both the kept mode
    // and the change mark alone.
    if (mode < 0 || mode > 5) {
        SetError(C2_CLEAR_MODE_INVALID);
        return 0;
    }
    CameraRws& rws = RwsOf(hcam);
    // The comparison must precede the store; afterwards the two would always be equal and the next
    // sequence setup would reuse the old script.
    MarkChanged(hcam, rws.clearMode != mode);
    rws.clearMode = mode;
    return 1;
}

rs_bool pl_ccd_set_pmode(i16 hcam, i16 mode) {
    if (pl_cam_check(hcam) == 0) return 0;
    u16 frame = 0;
    if (pl_ccd_get_frame_capable(hcam, &frame) == 0) return 0;
    // The odd modes from 1 to 7 need a frame transfer chip, so mode 3 has to pass this test and
    // the MPP test below.
    const bool frameTransferMode = mode == 1 || mode == 3 || mode == 5 || mode == 7;
    if (frame == 0 && frameTransferMode) {
        SetError(C2_FRAME_XFER_ILLEGAL);
        return 0;
    }
    i16 mpp = 0;
    if (pl_ccd_get_mpp_capable(hcam, &mpp) == 0) return 0;
    const bool mppMode = mode == 2 || mode == 3 || mode == 6 || mode == 7;
    // An mpp value of 0 refuses every mode, while 1 or 2 refuse just modes 2, 3, 6 and 7. With mpp
    // 3, mode 2 passes; with mpp 1, mode 0 passes and mode 2 does not.
    if (mpp == 0 || ((mpp == 1 || mpp == 2) && mppMode)) {
        SetError(C2_MPP_MODE_ILLEGAL);
        return 0;
    }
    CameraRws& rws = RwsOf(hcam);
    MarkChanged(hcam, rws.parallelMode != mode);
    // The mode is kept before the plug-in is called, so it stays stored even when that call
    // reports failure.
    rws.parallelMode = mode;
    if (IsPlugin(hcam)) return pi_ccd_set_pmode(hcam, mode);
    return 1;
}

rs_bool pl_ccd_set_preamp_off_control(i16 hcam, u32 value) {
    if (pl_cam_check(hcam) == 0) return 0;
    // A plain store for pl_ccd_get_preamp_off_control to return; no command is sent here and
    // settingsChanged is not raised.
    RwsOf(hcam).preampOffControl = value;
    return 1;
}

rs_bool pl_ccd_set_clear_cycles(i16 hcam, u16 cycles) {
    if (pl_cam_check(hcam) == 0) return 0;
    CameraRws& rws = RwsOf(hcam);
    MarkChanged(hcam, rws.clearCycles != cycles);
    rws.clearCycles = cycles;
    if (IsPlugin(hcam)) return pi_ccd_set_clear_cycles(hcam, cycles);
    // The mark has to be set by now, because this call acts on it. Its result is the setter's
    // result for a native camera; a plug-in camera has already returned.
    return InvalidateScriptIfChanged(hcam);
}

rs_bool pl_ccd_set_tmp_setpoint(i16 hcam, i16 setpoint) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (IsPlugin(hcam)) return pi_ccd_set_tmp_setpoint(hcam, setpoint);
    // The cast keeps the sign bits for the wire: -2500 becomes 0xF63C and is sent as F6 3C. The
    // read-back is compared in the same unsigned form.
    return WriteReadBack(hcam, 0x2D, 0x23, static_cast<u16>(setpoint));
}

rs_bool pl_ccd_set_adc_offset(i16 hcam, i16 offset) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (IsPlugin(hcam)) return pi_ccd_set_adc_offset(hcam, offset);
    // The records are fetched before the capability is read from them. Plug-in cameras have left
    // by this point, so the test covers native ones only.
    if (pv_cam_get_reads(hcam) == 0) return 0;
    if (ReadsOf(hcam).adcOffset == 0) {
        SetError(C2_CANT_SET_ADC_OFFSET);
        return 0;
    }
    return WriteReadBack(hcam, 0x3D, 0x3C, static_cast<u16>(offset));
}

rs_bool pm_set_readout_port(i16 hcam, i16 port) {
    u8 ports[1] = {};
    if (Exchange(hcam, {0x26, 0x1A}, sizeof ports, ports) == 0) return 0;
    // With a reply of 1 the call succeeds at once: port is not examined and no write is sent.
    if (ports[0] == 1) return 1;
    const u16 p = static_cast<u16>(port);
    u8 reply[5] = {};
    // One exchange selects the port, reads it back and asks for the pixel time. In the five reply
    // bytes the port is at offset 0 and the time at offset 3, so 00 01 00 00 64 means port 1 and a
    // pixel time of 100; offset 2 is not used.
    if (Exchange(hcam, {0x56, Hi(p), Lo(p), 0x26, 0x57, 0x29, 0x02}, sizeof reply, reply) == 0)
        return 0;
    // This check comes before the pixel time is kept, so a port that did not take leaves the
    // previous time in place.
    if (Be16(reply) != p) {
        SetError(C2_FAILED_TO_SET_VALUE);
        return 0;
    }
    // The new time is stored before it is announced, since AnnouncePixelTime receives only the
    // handle.
    KeepPixelTime(hcam, Be16(reply + 3));
    AnnouncePixelTime(hcam);
    return 1;
}

rs_bool pl_ccd_set_readout_port(i16 hcam, i16 port) {
    if (pl_cam_check(hcam) == 0) return 0;
    // The result is held back instead of returned on failure: the camera may have switched even
    // though the exchange or read-back failed, so the kept geometry is dropped either way.
    const rs_bool ok =
        IsPlugin(hcam) ? pi_ccd_set_readout_port(hcam, port) : pm_set_readout_port(hcam, port);
    // The geometry may differ by port: read again on next use, and the
    // readout script follows.
    CameraEntry& entry = Entry(hcam);
    entry.rwsValid = 0;
    entry.settingsChanged = 1;
    return ok;
}

rs_bool pm_ccd_set_gain_mult_factor(i16 hcam, u16 factor) {
    // The capability below is read from these records, so they must be available first; a failure
    // here ends the call before any command goes out.
    if (pv_cam_get_reads(hcam) == 0) return 0;
    if (ReadsOf(hcam).emGainSettable == 0) {
        SetError(C2_CANT_SET_GAIN_MULT);
        return 0;
    }
    u8 echo[2] = {};
    // The exchange carries a read of its own, but its echo is not compared. Success rests on the
    // separate read that follows.
    if (Exchange(hcam, {0x55, Hi(factor), Lo(factor), 0x26, 0x54}, sizeof echo, echo) == 0)
        return 0;
    u16 value = 0;
    if (Read16(hcam, 0x54, value) == 0) return 0;
    if (value != factor) {
        SetError(C2_FAILED_TO_SET_VALUE);
        return 0;
    }
    return 1;
}

// These six setters write the same CameraRws fields the geometry getters return. On a native
// camera a value set here lasts until the geometry is read again, as after a port change.
rs_bool pv_ccd_set_premask(i16 h, u16 v) { return SetGeometry(h, v, &CameraRws::premask); }
rs_bool pv_ccd_set_prescan(i16 h, u16 v) { return SetGeometry(h, v, &CameraRws::prescan); }
rs_bool pv_ccd_set_postmask(i16 h, u16 v) { return SetGeometry(h, v, &CameraRws::postmask); }
rs_bool pv_ccd_set_postscan(i16 h, u16 v) { return SetGeometry(h, v, &CameraRws::postscan); }
rs_bool pv_ccd_set_par_size(i16 h, u16 v) { return SetGeometry(h, v, &CameraRws::parallelSize); }
rs_bool pv_ccd_set_ser_size(i16 h, u16 v) { return SetGeometry(h, v, &CameraRws::serialSize); }
