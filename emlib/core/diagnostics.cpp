// Driver information, diagnostics and subsystem queries: native cameras ask
// the device layer or send camera commands; plug-in cameras get the fixed
// answers or ask their controller (emlib/plugin/driver_info.cpp).
#include "emlib/core/records.h"

namespace orva::emlib::core {
namespace {

// Here byte is an index into the reply, bit counts from the least significant, and code is the
// error code reported when that bit is set.
struct FaultBit {
    u8 byte;
    u8 bit;
    u16 code;
};

// The diagnostics reply's fault bits in the order they are reported; the
// byte-4 option-card faults count only while byte 5 is clear.
constexpr FaultBit kFaults[] = {
    {3, 1, 136}, {3, 2, 137}, {3, 3, 138}, {3, 4, 139}, {3, 5, 140}, {3, 6, 141}, {3, 7, 142},
    {2, 1, 144}, {2, 2, 145}, {2, 3, 146}, {2, 4, 147}, {2, 5, 148}, {2, 6, 149}, {2, 7, 150},
    {2, 0, 143}, {4, 0, 159}, {4, 1, 160}, {4, 2, 161}, {4, 3, 162}, {5, 0, 151}, {5, 1, 152},
    {5, 2, 153}, {5, 3, 154}, {5, 4, 155}, {5, 5, 156}, {5, 6, 157}, {5, 7, 158},
};

// Native and Device both go through Entry, so the camera index must have been checked before
// either is called.
bool Native(i16 hcam) { return Entry(hcam).driverType == 0; }
i16 Device(i16 hcam) { return static_cast<i16>(Entry(hcam).devHandle); }

// Makes a device-layer status the function's result, storing any nonzero status as the error code.
rs_bool Status(u16 status) {
    if (status != 0) {
        SetError(status);
        return 0;
    }
    return 1;
}

// Sets the code and returns 0, so a failed check can be a single return statement.
rs_bool Refuse(u16 code) {
    SetError(code);
    return 0;
}

// The camera check and, for a result pointer, its null check.
bool Checked(i16 hcam, const void* out) {
    // The camera is checked before the pointer, so a bad camera with a null pointer reports the
    // camera's error.
    if (pl_cam_check(hcam) == 0) return false;
    if (out == nullptr) {
        SetError(C0_NULL_POINTER);
        return false;
    }
    return true;
}

// A function-local static is ready on first use, even if the source is installed while other
// files' globals are still being initialised.
StreamBytesSource& Source() {
    static StreamBytesSource source = nullptr;
    return source;
}

}  // namespace

void SetStreamBytesSource(StreamBytesSource source) { Source() = source; }

// With no source installed this returns false and leaves bytes untouched.
bool StreamBytes(i16 hcam, u32* bytes) {
    const StreamBytesSource source = Source();
    return source != nullptr && source(hcam, bytes);
}

// Needs six reply bytes, of which it reads 2 to 5. The result is 0 for no fault, otherwise the
// code of the first set bit in table order, so only one fault is reported however many are set.
u16 DecodeDiagnostics(const u8* reply) {
    // These masks must agree with kFaults: bit 0 of byte 3 and the high half of byte 4 have no
    // entry there and do not count as faults.
    const bool any =
        reply[2] != 0 || (reply[3] & 0xFE) != 0 || (reply[4] & 0x0F) != 0 || reply[5] != 0;
    if (!any) return 0;
    for (const FaultBit& f : kFaults) {
        // With byte 4 at 0x01 and byte 5 at 0x02 the entry for 159 is passed over and 152 is
        // returned; with byte 5 clear the result is 159.
        if (f.byte == 4 && reply[5] != 0) continue;
        if ((reply[f.byte] >> f.bit) & 1) return f.code;
    }
    return 1;
}

}  // namespace orva::emlib::core

using namespace orva::emlib::core;

// Checks the index with KnownCamera because it can be called without pl_cam_check, and Device must
// not reach past the table.
rs_bool pm_dd_get_info(i16 hcam, i16 length, char* text) {
    if (!KnownCamera(hcam)) return 0;
    if (text == nullptr) return Refuse(C0_NULL_POINTER);
    // A positive length is needed both for the cast to u16 and for the write to text[length - 1].
    if (length < 1) return Refuse(C0_NEED_POSITIVE_VAL);
    if (Status(pd_driver_get_info_dump(Device(hcam), static_cast<u16>(length), text)) == 0)
        return 0;
    // The last byte is overwritten whatever was returned, so the caller gets at most length - 1
    // characters.
    text[length - 1] = '\0';
    return 1;
}

// The pattern of the queries below: check camera and pointer, then go to the device layer for a
// native camera or to the pi_ function for a plug-in.
rs_bool pl_dd_get_info(i16 hcam, i16 length, char* text) {
    if (!Checked(hcam, text)) return 0;
    if (Native(hcam)) return pm_dd_get_info(hcam, length, text);
    return pi_dd_get_info(hcam, length, text);
}

rs_bool pl_dd_get_info_length(i16 hcam, i16* length) {
    if (!Checked(hcam, length)) return 0;
    if (!Native(hcam)) return pi_dd_get_info_length(hcam, length);
    // The device layer fills a local, so the caller's value changes only on success.
    u16 value = 0;
    if (Status(pd_driver_get_info_length(Device(hcam), &value)) == 0) return 0;
    *length = static_cast<i16>(value);
    return 1;
}

// InstallDeviceLayerHooks also hands this function to the device layer as its retries query, so
// its signature is tied to that hook.
rs_bool pl_dd_get_retries(i16 hcam, u16* retries) {
    if (!Checked(hcam, retries)) return 0;
    if (!Native(hcam)) return pi_dd_get_retries(hcam, retries);
    return Status(pd_driver_get_retries(Device(hcam), retries));
}

rs_bool pl_dd_set_retries(i16 hcam, u16 retries) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (!Native(hcam)) return pi_dd_set_retries(hcam, retries);
    return Status(pd_driver_set_retries(Device(hcam), retries));
}

rs_bool pl_dd_get_timeout(i16 hcam, u16* timeout) {
    if (!Checked(hcam, timeout)) return 0;
    if (!Native(hcam)) return pi_dd_get_timeout(hcam, timeout);
    return Status(pd_driver_get_timeout(Device(hcam), timeout));
}

rs_bool pl_dd_set_timeout(i16 hcam, u16 timeout) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (!Native(hcam)) return pi_dd_set_timeout(hcam, timeout);
    return Status(pd_driver_set_timeout(Device(hcam), timeout));
}

rs_bool pl_dd_get_ver(i16 hcam, u16* version) {
    if (!Checked(hcam, version)) return 0;
    if (!Native(hcam)) return pi_dd_get_ver(hcam, version);
    return Status(pd_driver_get_ver(Device(hcam), version));
}

// No camera is involved, so there is no camera check and the error code is cleared here directly.
rs_bool pl_ddi_get_ver(u16* version) {
    SetError(0);
    if (version == nullptr) return Refuse(C0_NULL_POINTER);
    return Status(pd_ddi_get_ver(version));
}

// Returning 1 means the command worked and no fault bit was set. A reported fault also gives 0,
// with the fault's own code as the error.
rs_bool pm_cam_get_diags(i16 hcam) {
    constexpr u8 kOpcodes[] = {0x1D};
    u8 reply[6] = {};
    if (ReadCommand(hcam, kOpcodes, sizeof kOpcodes, sizeof reply, reply) == 0) return 0;
    const u16 fault = DecodeDiagnostics(reply);
    return fault == 0 ? 1 : Refuse(fault);
}

// A plug-in camera passes once the camera check succeeds; nothing is asked of it.
rs_bool pl_cam_get_diags(i16 hcam) {
    if (pl_cam_check(hcam) == 0) return 0;
    return Native(hcam) ? pm_cam_get_diags(hcam) : 1;
}

// Only the low byte of subsystem is sent, so 258 would address subsystem 2. The result arrives
// high byte first: 0x01 0x02 is 258.
rs_bool pm_subsys_do_diag(i16 hcam, i16 subsystem, u16* result) {
    if (result == nullptr) return Refuse(C0_NULL_POINTER);
    const u8 opcodes[] = {0x2F, static_cast<u8>(subsystem & 0xFF)};
    u8 reply[2] = {};
    if (ReadCommand(hcam, opcodes, sizeof opcodes, sizeof reply, reply) == 0) return 0;
    *result = static_cast<u16>((reply[0] << 8) | reply[1]);
    return 1;
}

rs_bool pl_subsys_do_diag(i16 hcam, i16 subsystem, u16* result) {
    if (!Checked(hcam, result)) return 0;
    // A plug-in camera succeeds here with a zero result, whereas the id and name queries below
    // refuse it.
    if (!Native(hcam)) {
        *result = 0;
        return 1;
    }
    return pm_subsys_do_diag(hcam, subsystem, result);
}

// The three reply bytes are the part number, high byte first, and the revision. Both outputs are
// written only after the read succeeded.
rs_bool pm_subsys_get_id(i16 hcam, i16 subsystem, u16* part, u8* revision) {
    if (part == nullptr || revision == nullptr) return Refuse(C0_NULL_POINTER);
    const u8 opcodes[] = {0x21, static_cast<u8>(subsystem & 0xFF)};
    u8 reply[3] = {};
    if (ReadCommand(hcam, opcodes, sizeof opcodes, sizeof reply, reply) == 0) return 0;
    *part = static_cast<u16>((reply[0] << 8) | reply[1]);
    *revision = reply[2];
    return 1;
}

rs_bool pl_subsys_get_id(i16 hcam, i16 subsystem, u16* part, u8* revision) {
    if (!Checked(hcam, part) || !Checked(hcam, revision)) return 0;
    if (!Native(hcam)) return Refuse(C0_CANT_READ_ID);
    return pm_subsys_get_id(hcam, subsystem, part, revision);
}

// The whole reply is handed to CopyReplyText, so name needs room for kSubsystemNameBytes
// characters.
rs_bool pm_subsys_get_name(i16 hcam, i16 subsystem, char* name) {
    if (name == nullptr) return Refuse(C0_NULL_POINTER);
    const u8 opcodes[] = {0x22, static_cast<u8>(subsystem & 0xFF)};
    u8 reply[kSubsystemNameBytes] = {};
    if (ReadCommand(hcam, opcodes, sizeof opcodes, sizeof reply, reply) == 0) return 0;
    CopyReplyText(reply, sizeof reply, name);
    return 1;
}

rs_bool pl_subsys_get_name(i16 hcam, i16 subsystem, char* name) {
    if (!Checked(hcam, name)) return 0;
    if (!Native(hcam)) return Refuse(C0_CANT_READ_NAME);
    return pm_subsys_get_name(hcam, subsystem, name);
}

// The three raw bytes need DecodeCcsMemory because the first affects the meaning: at 5 or below
// the size is 8192 whatever the other two hold.
rs_bool pm_cam_get_ccs_mem(i16 hcam, u16* size) {
    if (size == nullptr) return Refuse(C0_NULL_POINTER);
    constexpr u8 kOpcodes[] = {0x24, 0x37};
    u8 reply[3] = {};
    if (ReadCommand(hcam, kOpcodes, sizeof kOpcodes, sizeof reply, reply) == 0) return 0;
    *size = DecodeCcsMemory(reply);
    return 1;
}

rs_bool pv_cam_get_ccs_mem(i16 hcam, u16* size) {
    if (!Checked(hcam, size)) return 0;
    if (!Native(hcam)) return pi_cam_get_ccs_mem(hcam, size);
    return pm_cam_get_ccs_mem(hcam, size);
}

// Needs a sent script and a nonzero byte count, tested in that order, because expBytes is the
// length given to the device layer. The buffer pointer is passed on unchecked.
rs_bool pm_dd_active(i16 hcam, void* buffer) {
    if (!KnownCamera(hcam)) return 0;
    const CameraEntry& entry = Entry(hcam);
    if (entry.scriptValid == 0) return Refuse(C0_CCL_SCRIPT_INVALID);
    if (entry.expBytes == 0) return Refuse(C0_NO_IMG_DATA);
    return Status(pd_driver_set_image_data_active(Device(hcam), entry.expBytes, buffer));
}

rs_bool pv_dd_active(i16 hcam, void* buffer) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (!Native(hcam)) return pi_dd_active(hcam, buffer);
    return pm_dd_active(hcam, buffer);
}
