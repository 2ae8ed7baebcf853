// The camera records, their decoders and the native reads that fill them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "emlib/core/records.h"

namespace orva::emlib::core {
namespace {

// Holds two records and a set of script control entries per camera in one static store, and fills
// the records from the camera's replies. The pm_ readers send a list of opcodes through
// ReadCommand and hand the reply to a decoder. The pv_ functions above them pick the native or
// plug-in reader by driverType and skip the camera while the entry's valid flag is set.
// InitRecords must run before a record is looked up. DecodeInfo must run before
// DecodeCapabilities, because the parallel mode list depends on frameTransfer and mpp.
struct Records {
    std::vector<CameraReads> reads;
    std::vector<CameraRws> rws;
    std::vector<std::vector<ScriptControlEntry>> scriptControl;
};

Records& AllRecords() {
    static Records records;
    return records;
}

u16 Be16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }
u16 Bit(u8 byte, int bit) { return static_cast<u16>((byte >> bit) & 1); }

// Modes beyond kMaxModes are dropped without an error, so count never passes the end of the array.
void Append(ModeList& list, std::initializer_list<i32> modes) {
    for (i32 m : modes)
        if (list.count < kMaxModes) list.mode[list.count++] = m;
}

// DecodeInfo takes the answers at fixed offsets, so a change here needs matching changes there and
// in kInfoReplyBytes.
constexpr u8 kInfoOpcodes[] = {0x04, 0x08, 0x09, 0x0A, 0x13, 0x14, 0x03, 0x17, 0x18,
                               0x0D, 0x0C, 0x0F, 0x0E, 0x19, 0x24, 0x38, 0x05};

}  // namespace

// The handle is not range-checked: -1 would become a huge index, so callers check it first. Do not
// keep the reference across InitRecords or FreeRecords.
CameraReads& ReadsOf(i16 hcam) { return AllRecords().reads[static_cast<std::size_t>(hcam)]; }
CameraRws& RwsOf(i16 hcam) { return AllRecords().rws[static_cast<std::size_t>(hcam)]; }

// Replaces the entries without walking their action lists, so FreeRecords has to come first when
// lists exist. The count must not be negative.
void InitRecords(i16 count) {
    Records& r = AllRecords();
    const auto n = static_cast<std::size_t>(count);
    r.rws.assign(n, CameraRws{});
    r.scriptControl.assign(n, {});
    for (std::size_t i = 0; i < n; ++i) {
        r.scriptControl[i].resize(kScriptControlEntries);
        for (ScriptControlEntry& e : r.scriptControl[i]) pv_cam_init_scr_struct(&e);
        // A raw pointer into the vector, taken after the resize; resizing that vector later would
        // leave it dangling.
        r.rws[i].scriptControl = r.scriptControl[i].data();
    }
    r.reads.assign(n, CameraReads{});
}

void FreeRecords() {
    Records& r = AllRecords();
    // The I/O action lists go with the records.
    for (auto& locations : r.scriptControl)
        for (ScriptControlEntry& e : locations) pv_io_clear_list(e.first);
    r.rws.clear();
    r.scriptControl.clear();
    r.reads.clear();
}

void DecodeInfo(const u8* reply, CameraReads& reads) {
    reads.coolingMode = reply[0] == 1 ? 1 : 0;
    reads.frameTransfer = reply[1] != 0 ? 1 : 0;
    // The reply counts in thousands: 180 becomes 180000, more than a u16 can hold.
    reads.fullWell = u32{Be16(reply + 2)} * 1000;
    // Values outside 1 to 3 are stored as 0, unknown; a 7, for example, becomes 0.
    reads.mpp = reply[4] >= 1 && reply[4] <= 3 ? reply[4] : 0;
    reads.preampDelay = Be16(reply + 5);
    reads.preflash = Be16(reply + 7);
    reads.serialNumber = Be16(reply + 9);
    reads.summingWell = reply[11] != 0 ? 1 : 0;
    // Temperatures are signed: 0xFFCE is stored as -50. The upper limit comes first in the reply.
    reads.tempUpper = static_cast<i16>(Be16(reply + 12));
    reads.tempLower = static_cast<i16>(Be16(reply + 14));
    reads.parallelPitch = Be16(reply + 16);
    reads.parallelSize = Be16(reply + 18);
    reads.serialPitch = Be16(reply + 20);
    reads.serialSize = Be16(reply + 22);
    reads.speedEntries = reply[24];
    reads.firmwareMajor = reply[25];
    reads.firmwareMinor = reply[26];
    // At most 15 characters, always terminated.
    std::memset(reads.chipName, 0, sizeof reads.chipName);
    // Offsets 27 to 41 end the 42-byte reply. A full 15-character name has no zero byte there, and
    // the cleared array supplies the terminator.
    for (std::size_t i = 0; i < 15 && reply[27 + i] != 0; ++i)
        reads.chipName[i] = static_cast<char>(reply[27 + i]);
}

// Reads interline, frameTransfer, mpp and altParallelModes, so these must be set beforehand.
// Alternate modes are the base modes plus 4: frame transfer with mpp 1 gives 0, 1 and then 4, 5.
// The list restarts empty, so repeated calls do not add duplicates.
void BuildParallelModes(CameraReads& reads) {
    ModeList& list = reads.parallelModes;
    list = ModeList{};
    const bool alt = reads.altParallelModes != 0;
    // Interline is tested first and overrides frame transfer, mpp and the alternate modes.
    if (reads.interline != 0) {
        Append(list, {8});
    } else if (reads.frameTransfer != 0 && reads.mpp == 3) {
        Append(list, {0, 1, 2, 3});
        if (alt) Append(list, {4, 5, 6, 7});
    } else if (reads.frameTransfer != 0) {
        Append(list, {0, 1});
        if (alt) Append(list, {4, 5});
    } else if (reads.mpp == 3) {
        Append(list, {0, 2});
        if (alt) Append(list, {4, 6});
    } else {
        Append(list, {0});
        if (alt) Append(list, {4});
    }
}

void BuildTimingModes(CameraReads& reads) {
    reads.timingModes = ModeList{};
    Append(reads.timingModes, {0, 1, 2, 3, 4, 5});
}

void DecodeCapabilities(const u8* caps, CameraReads& reads) {
    reads.adcOffset = Bit(caps[0], 0);
    reads.colour = Bit(caps[0], 1);
    reads.pairedFrames = reads.accumulation = Bit(caps[0], 2);
    reads.expResCommands = Bit(caps[0], 3);
    reads.ioCapable = Bit(caps[0], 4);
    reads.alphaSerial = Bit(caps[0], 6);
    reads.scriptCapable = Bit(caps[0], 7);
    reads.emGainSettable = Bit(caps[1], 0);
    reads.alphaFirmware = Bit(caps[1], 1);
    reads.flashDownload = Bit(caps[1], 2);
    // These two are fixed here, not taken from the reply, and must be set before the parallel list
    // is built from them.
    reads.interline = 0;
    reads.altParallelModes = 1;
    BuildParallelModes(reads);
    BuildTimingModes(reads);
}

void DecodeGeometry(const u8* reply, CameraRws& rws) {
    rws.premask = Be16(reply);
    rws.prescan = reply[2];
    rws.postmask = Be16(reply + 3);
    rws.postscan = reply[5];
    rws.parallelSize = Be16(reply + 6);
    rws.serialSize = Be16(reply + 8);
}

// If none of the n bytes is zero, out gets no terminator; a caller that needs one must provide it.
void CopyReplyText(const u8* reply, std::size_t n, char* out) {
    std::size_t i = 0;
    for (; i < n && reply[i] != 0; ++i) out[i] = static_cast<char>(reply[i]);
    for (; i < n; ++i) out[i] = '\0';
}

// A first byte up to 5 gives 8192 whatever follows; {6, 0x10, 0x00} gives 4096.
u16 DecodeCcsMemory(const u8* reply) { return reply[0] <= 5 ? 8192 : Be16(reply + 1); }

}  // namespace orva::emlib::core

using namespace orva::emlib::core;

rs_bool pv_cam_init_scr_struct(void* entry) {
    if (entry == nullptr) {
        SetError(C0_NULL_POINTER);
        return 0;
    }
    *static_cast<ScriptControlEntry*>(entry) = ScriptControlEntry{nullptr, 0, -1.0, nullptr};
    return 1;
}

rs_bool pm_cam_get_capabilities(i16 hcam) {
    if (!KnownCamera(hcam)) return 0;
    CameraReads& reads = ReadsOf(hcam);
    // Used as they stand when the firmware is below 8: the two bytes the decoder looks at are
    // zero, so the flags taken from them are 0.
    u8 caps[kCapabilityReplyBytes] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    if (reads.firmwareMajor >= 8) {
        constexpr u8 kOpcodes[] = {0x3B};
        if (ReadCommand(hcam, kOpcodes, sizeof kOpcodes, sizeof caps, caps) == 0) return 0;
    }
    DecodeCapabilities(caps, reads);
    return 1;
}

rs_bool pm_cam_get_io_reads(i16 hcam) {
    if (!KnownCamera(hcam)) return 0;
    constexpr u8 kOpcodes[] = {0x41};
    u8 reply[1] = {};
    if (ReadCommand(hcam, kOpcodes, sizeof kOpcodes, sizeof reply, reply) == 0) return 0;
    ReadsOf(hcam).ioPorts = reply[0];
    return 1;
}

rs_bool pm_cam_get_fast_exp_reads(i16 hcam) {
    if (pl_cam_check(hcam) == 0) return 0;
    constexpr u8 kOpcodes[] = {0x3E, 0x3F};
    u8 reply[3] = {};
    if (ReadCommand(hcam, kOpcodes, sizeof kOpcodes, sizeof reply, reply) == 0) return 0;
    CameraReads& reads = ReadsOf(hcam);
    reads.expResCount = reply[0];
    reads.minExposure = static_cast<u16>((reply[1] << 8) | reply[2]);
    return 1;
}

// The information reply supplies firmwareMajor, which decides whether capabilities are requested,
// and those decide which further reads follow. A failure partway leaves the fields already decoded
// in place.
rs_bool pm_cam_get_reads(i16 hcam) {
    if (!KnownCamera(hcam)) return 0;
    u8 reply[kInfoReplyBytes] = {};
    if (ReadCommand(hcam, kInfoOpcodes, sizeof kInfoOpcodes, sizeof reply, reply) == 0) return 0;
    CameraReads& reads = ReadsOf(hcam);
    DecodeInfo(reply, reads);
    if (pm_cam_get_capabilities(hcam) == 0) return 0;
    if (reads.ioCapable != 0 && pm_cam_get_io_reads(hcam) == 0) return 0;
    if (reads.expResCommands != 0 && pm_cam_get_fast_exp_reads(hcam) == 0) return 0;
    return 1;
}

rs_bool pm_cam_get_rws(i16 hcam) {
    if (!KnownCamera(hcam)) return 0;
    constexpr u8 kOpcodes[] = {0x12, 0x15, 0x10, 0x11, 0x0B, 0x16};
    u8 reply[10] = {};
    if (ReadCommand(hcam, kOpcodes, sizeof kOpcodes, sizeof reply, reply) == 0) return 0;
    DecodeGeometry(reply, RwsOf(hcam));
    return 1;
}

rs_bool pv_cam_get_reads(i16 hcam) {
    if (pl_cam_check(hcam) == 0) return 0;
    CameraEntry& entry = Entry(hcam);
    if (entry.readsValid != 0) return 1;
    // Plug-in cameras are read through their controller.
    if ((entry.driverType != 0 ? pi_cam_get_reads(hcam) : pm_cam_get_reads(hcam)) == 0) return 0;
    // Set only after a complete read, so a failed one is tried again on the next call.
    entry.readsValid = 1;
    return 1;
}

rs_bool pv_cam_do_reads(i16 hcam) {
    if (pl_cam_check(hcam) == 0) return 0;
    // Cleared before reading, so a failure cannot leave the old record marked valid.
    Entry(hcam).readsValid = 0;
    return pv_cam_get_reads(hcam);
}

rs_bool pv_cam_get_rws(i16 hcam) {
    if (pl_cam_check(hcam) == 0) return 0;
    CameraEntry& entry = Entry(hcam);
    if (entry.rwsValid != 0) return 1;
    if ((entry.driverType != 0 ? pi_cam_get_rws(hcam) : pm_cam_get_rws(hcam)) == 0) return 0;
    entry.rwsValid = 1;
    return 1;
}

rs_bool pv_cam_set_reads_valid(i16 hcam, u16 value) {
    if (pl_cam_check(hcam) == 0) return 0;
    Entry(hcam).readsValid = value;
    return 1;
}

rs_bool pv_cam_get_reads_valid(i16 hcam, u16* value) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (value == nullptr) {
        SetError(C0_NULL_POINTER);
        return 0;
    }
    *value = Entry(hcam).readsValid;
    return 1;
}

rs_bool pv_cam_set_rws_valid(i16 hcam, u16 value) {
    if (pl_cam_check(hcam) == 0) return 0;
    Entry(hcam).rwsValid = value;
    return 1;
}

rs_bool pv_cam_get_rws_valid(i16 hcam, u16* value) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (value == nullptr) {
        SetError(C0_NULL_POINTER);
        return 0;
    }
    *value = Entry(hcam).rwsValid;
    return 1;
}

// Call this after changing a field the parallel list is built from; the list does not follow by
// itself.
rs_bool pv_cam_set_pmode_capabilities(i16 hcam) {
    if (pl_cam_check(hcam) == 0) return 0;
    BuildParallelModes(ReadsOf(hcam));
    return 1;
}

rs_bool pv_cam_set_timingMode_capabilities(i16 hcam) {
    if (pl_cam_check(hcam) == 0) return 0;
    BuildTimingModes(ReadsOf(hcam));
    return 1;
}

// Takes the pointer by value, so the caller's own pointers still hold freed addresses afterwards.
// An empty list succeeds.
rs_bool pv_io_clear_list(IoScriptAction* first) {
    while (first != nullptr) {
        // Saved first, because the action cannot be read once it is freed.
        IoScriptAction* next = first->next;
        pv_free(first, 0);
        first = next;
    }
    return 1;
}
