// Enumerated parameters: the library's display strings as data, the walk of
// an enumeration by index and the buffer length an entry's string needs.
#include <cstring>
#include <span>

#include "emlib/params/params_internal.h"

using namespace orva::emlib::params;

namespace {

// The value is stored beside its text because a table's values need not run without gaps, as
// kColour shows.
struct EnumString {
    i32 value;
    const char* text;
};

// The span only refers to one of the static arrays below, so a table owns nothing and needs no
// cleanup.
struct EnumTable {
    u32 id;
    std::span<const EnumString> strings;
};

constexpr EnumString kCooling[] = {{0, "Air or Water Cooling"}, {1, "Cryogenic Cooling"}};
constexpr EnumString kMpp[] = {
    {0, "MPP Mode Unknown"}, {1, "MPP Mode Off"}, {2, "MPP Mode On"}, {3, "MPP Mode Selectable"}};
constexpr EnumString kPort[] = {
    {0, "Multiplication Gain"}, {1, "Normal"}, {2, "Low Noise"}, {3, "High Capacity"}};
// There is no value 1 here. ColourValue bridges the gap by turning index 1 into value 2, and the
// two must be changed together.
constexpr EnumString kColour[] = {{0, "Grayscale CCD"}, {2, "Color CCD (RGGB)"}};
constexpr EnumString kOpenMode[] = {{0, "Never Open Shutter"},
                                    {1, "Open Shutter Pre-Exposure"},
                                    {2, "Open Shutter Pre-Sequence"},
                                    {3, "Open Shutter Pre-Trigger"},
                                    {4, "Do Not Change Shutter State"}};
// Values 0 to 4 are what DecodeShutterStatus returns; 5 is never produced by that decoder.
constexpr EnumString kShutterStatus[] = {{0, "Shutter Fault"},  {1, "Shutter Opening"},
                                         {2, "Shutter Open"},   {3, "Shutter Closing"},
                                         {4, "Shutter Closed"}, {5, "Shutter Status Unknown"}};
constexpr EnumString kClearMode[] = {{0, "Clear Never"},
                                     {1, "Clear Pre-Exposure"},
                                     {2, "Clear Pre-Sequence"},
                                     {3, "Clear Post-Sequence"},
                                     {4, "Clear Pre- and Post-Sequence"},
                                     {5, "Clear Pre-Exposure and Post-Sequence"}};
constexpr EnumString kPmode[] = {{0, "Normal Parallel Clocking"},
                                 {1, "Frame Transfer Parallel Clocking"},
                                 {2, "MPP Parallel Clocking"},
                                 {3, "Frame Transfer with MPP Parallel Clocking"},
                                 {4, "Alternate Normal Parallel Clocking"},
                                 {5, "Alternate Frame Transfer Parallel Clocking"},
                                 {6, "Alternate MPP Parallel Clocking"},
                                 {7, "Alternate Frame Transfer with MPP Parallel Clocking"},
                                 {8, "Interline"}};
constexpr EnumString kIoType[] = {{0, "TTL Port"}, {1, "DAC Port"}};
constexpr EnumString kIoDirection[] = {{0, "Input Only"}, {1, "Output Only"}, {2, "Input/Output"}};
constexpr EnumString kExposureMode[] = {
    {0, "Timed"}, {1, "Strobed"},        {2, "Bulb"},           {3, "Trigger first"},
    {4, "Flash"}, {5, "Variable Timed"}, {6, "Internal Strobe"}};
constexpr EnumString kExpRes[] = {{0, "One Millisecond Exposure Resolution"},
                                  {1, "One Microsecond Exposure Resolution"},
                                  {2, "One Second Exposure Resolution"}};
constexpr EnumString kIrqMask[] = {
    {0, "No Bof or Eof"}, {1, "Bof Only"}, {2, "Eof Only"}, {3, "Bof and Eof"}};

// Lookup stops at the first table with a matching id, so an id belongs here once. A parameter
// without a row still works, but its string is empty.
constexpr EnumTable kTables[] = {
    {PRM_COOLING_MODE, kCooling},
    {PRM_MPP_CAPABLE, kMpp},
    {PRM_READOUT_PORT, kPort},
    {PRM_COLOR_MODE, kColour},
    {PRM_SHTR_OPEN_MODE, kOpenMode},
    {PRM_SHTR_STATUS, kShutterStatus},
    {PRM_CLEAR_MODE, kClearMode},
    {PRM_PMODE, kPmode},
    {PRM_IO_TYPE, kIoType},
    {PRM_IO_DIRECTION, kIoDirection},
    {PRM_EXPOSURE_MODE, kExposureMode},
    {PRM_EXP_RES, kExpRes},
    {PRM_IRQ_MASK, kIrqMask},
};

// The table's string of a value: null for a value not in the table (the
// empty string); the exposure modes outside the table have none at all.
bool Lookup(u32 id, i32 value, const char*& text) {
    // Set before the search so that text points to a valid string on every way out, the false one
    // included.
    text = "";
    for (const EnumTable& table : kTables) {
        if (table.id != id) continue;
        for (const EnumString& s : table.strings) {
            if (s.value == value) {
                text = s.text;
                return true;
            }
        }
        // Value 9 of PRM_PMODE gives true with an empty string, while value 9 of PRM_EXPOSURE_MODE
        // gives false, on which callers leave the text and its length alone.
        return id != PRM_EXPOSURE_MODE;
    }
    return true;
}

// strncpy fills the rest of the buffer with zeros, so writing "" clears all of it. The terminator
// fits only if length is at least strlen(text) + 1, which is 6 for "Timed".
void WriteText(const char* text, char* out, u32 length) {
    if (out == nullptr || length == 0) return;
    std::strncpy(out, text, length);
}

bool ColourValue(u32 index, i32& value) {
    if (index > 1) {
        SetError(C2_INDEX_OUT_OF_RANGE);
        return false;
    }
    value = index == 0 ? 0 : 2;
    return true;
}

// The index is checked against the list's own count before the array is read: a count of 3 admits
// 0 to 2. The entry is returned as stored, so modes may come in any order. On failure value is
// unchanged.
bool FromModeList(const orva::emlib::core::ModeList& list, u32 index, i32& value) {
    if (index >= list.count) {
        SetError(C2_INDEX_OUT_OF_RANGE);
        return false;
    }
    value = list.mode[index];
    return true;
}

bool OneOf(u32 id, std::initializer_list<u32> ids) {
    for (u32 i : ids)
        if (i == id) return true;
    return false;
}

// The native path's value of an entry, for the string length.
bool NativeLengthValue(i16 hcam, u32 id, u32 index, i32& value) {
    if (OneOf(id, {PRM_COOLING_MODE, PRM_MPP_CAPABLE, PRM_READOUT_PORT, PRM_SHTR_OPEN_MODE,
                   PRM_SHTR_STATUS, PRM_CLEAR_MODE, PRM_EXPOSURE_MODE, PRM_EXP_RES, PRM_IRQ_MASK}))
        return EnumValueByMinMax(hcam, id, index, value);
    if (id == PRM_COLOR_MODE) return ColourValue(index, value);
    if (id == PRM_PMODE) {
        // The camera's reads are requested before the mode list is used, because the list's count
        // decides which indexes exist. If the request fails, no further error code is set here.
        if (pv_cam_get_reads(hcam) == 0) return false;
        return FromModeList(ReadsOf(hcam).parallelModes, index, value);
    }
    if (id == PRM_IO_TYPE || id == PRM_IO_DIRECTION) {
        // A port has one type and one direction, so the only entry is index 0. The port asked is
        // the one whose address is held in the camera's ioAddress, not one passed by the caller.
        if (index != 0) {
            SetError(C2_INDEX_OUT_OF_RANGE);
            return false;
        }
        const u16 address = RwsOf(hcam).ioAddress;
        u32 v = 0;
        const rs_bool ok = id == PRM_IO_TYPE ? pv_io_get_type(hcam, address, &v)
                                             : pv_io_get_direction(hcam, address, &v);
        // Replaces whatever code the port read had set, for example the refusal of a plug-in
        // camera by pv_io_get_type.
        if (ok == 0) {
            SetError(C2_FAILED_TO_GET_VALUE);
            return false;
        }
        value = static_cast<i32>(v);
        return true;
    }
    SetError(C2_PARAMETER_INVALID);
    return false;
}

}  // namespace

namespace orva::emlib::params {

// Reads one attribute through the public pl_get_param into a zeroed 32-bit local, so out changes
// only on success. Any lower error code is replaced by C2_FAILED_TO_GET_VALUE.
bool EnumAttribute(i16 hcam, u32 id, i16 attribute, u32& out) {
    u32 value = 0;
    if (pl_get_param(hcam, id, attribute, &value) == 0) {
        SetError(C2_FAILED_TO_GET_VALUE);
        return false;
    }
    out = value;
    return true;
}

// Both limits are queried at each call, so they follow the camera's present state. If either query
// fails, EnumAttribute has already set the error and value stays unchanged.
bool EnumValueByMinMax(i16 hcam, u32 id, u32 index, i32& value) {
    u32 min = 0, max = 0;
    if (!EnumAttribute(hcam, id, PA_MIN, min) || !EnumAttribute(hcam, id, PA_MAX, max))
        return false;
    if (index < min || index > max) {
        SetError(C2_INDEX_OUT_OF_RANGE);
        return false;
    }
    value = static_cast<i32>(index + min);
    return true;
}

}  // namespace orva::emlib::params

// Returns 1 in every case, even for an unknown parameter or a missing buffer. text_length receives
// the size the string needs with its terminator, not the number of bytes written: "Bulb" reports 5
// even into a shorter buffer. It is untouched when there is no buffer or no string.
rs_bool pv_get_enum_string(u32 param_id, i32 value, u32 length, char* text, u32* text_length) {
    SetError(0);
    if (text == nullptr || length == 0) return 1;
    const char* s = "";
    if (!Lookup(param_id, value, s)) return 1;
    WriteText(s, text, length);
    if (text_length != nullptr) *text_length = static_cast<u32>(std::strlen(s) + 1);
    return 1;
}

// A return of 0 means either a failure or a parameter this path does not handle, and
// pl_get_enum_param treats both alike. The value is zeroed and the text cleared early, so neither
// keeps old contents when a later step fails.
rs_bool pv_get_enum_param(i16 hcam, u32 param_id, u32 index, i32* value, char* text, u32 length) {
    if (pl_cam_check(hcam) == 0 || !Given(value)) return 0;
    *value = 0;
    WriteText("", text, length);
    i32 v = 0;
    if (OneOf(param_id,
              {PRM_SHTR_OPEN_MODE, PRM_CLEAR_MODE, PRM_IO_TYPE, PRM_IO_DIRECTION, PRM_IRQ_MASK})) {
        // The index counts from the minimum. With a minimum of 1 and a count of 3, indexes 0 to 2
        // give the values 1 to 3, and index 3 is refused.
        u32 count = 0, min = 0;
        if (!EnumAttribute(hcam, param_id, PA_COUNT, count) ||
            !EnumAttribute(hcam, param_id, PA_MIN, min))
            return 0;
        if (index >= count) {
            SetError(C2_INDEX_OUT_OF_RANGE);
            return 0;
        }
        v = static_cast<i32>(min + index);
    } else if (param_id == PRM_PMODE || param_id == PRM_EXPOSURE_MODE) {
        u32 count = 0;
        if (!EnumAttribute(hcam, param_id, PA_COUNT, count)) return 0;
        const auto& reads = ReadsOf(hcam);
        const auto& list = param_id == PRM_PMODE ? reads.parallelModes : reads.timingModes;
        // The reported count and the stored list come from different sources, so the index must be
        // within both. The second test keeps the array read below inside the list's filled part.
        if (index >= count || index >= list.count) {
            SetError(C2_INDEX_OUT_OF_RANGE);
            return 0;
        }
        v = list.mode[index];
    } else {
        return 0;  // not the library's: the camera's path answers
    }
    *value = v;
    u32 unused = 0;
    // The string is an extra: its result is ignored, and a null text or zero length still leaves a
    // successful call with the value set.
    pv_get_enum_string(param_id, v, length, text, &unused);
    return 1;
}

// The native path for parameters that mostly lie outside pv_get_enum_param; PRM_EXPOSURE_MODE is
// in both. Here value is written only on success, though the text is cleared beforehand.
rs_bool pm_get_enum_param(i16 hcam, u32 param_id, u32 index, i32* value, char* text, u32 length) {
    if (!orva::emlib::core::KnownCamera(hcam) || !Given(value)) return 0;
    WriteText("", text, length);
    i32 v = 0;
    if (OneOf(param_id, {PRM_SHTR_STATUS, PRM_EXPOSURE_MODE, PRM_EXP_RES, PRM_COOLING_MODE,
                         PRM_MPP_CAPABLE, PRM_READOUT_PORT})) {
        if (!EnumValueByMinMax(hcam, param_id, index, v)) return 0;
    } else if (param_id == PRM_COLOR_MODE) {
        if (!ColourValue(index, v)) return 0;
    } else {
        SetError(C2_PARAMETER_INVALID);
        return 0;
    }
    *value = v;
    u32 unused = 0;
    pv_get_enum_string(param_id, v, length, text, &unused);
    return 1;
}

// The length includes the terminator, so "Bulb" needs 5. NativeLengthValue finds the value for the
// parameters of both lookup paths, which is why no library path is tried first.
rs_bool pm_enum_str_length(i16 hcam, u32 param_id, u32 index, u32* length) {
    if (!orva::emlib::core::KnownCamera(hcam) || !Given(length)) return 0;
    *length = 0;
    i32 value = 0;
    if (!NativeLengthValue(hcam, param_id, index, value)) return 0;
    const char* s = "";
    // An exposure mode without a string succeeds with length 0, whereas other values missing from
    // the tables give 1, the terminator of an empty string.
    if (!Lookup(param_id, value, s)) return 1;
    *length = static_cast<u32>(std::strlen(s) + 1);
    return 1;
}

// The library's path goes first, and any 0 from it, a refused index included, moves on to the
// plug-in or native path. The final result and error code then come from that second path.
rs_bool pl_get_enum_param(i16 hcam, u32 param_id, u32 index, i32* value, char* text, u32 length) {
    if (pl_cam_check(hcam) == 0 || !Given(value)) return 0;
    if (pv_get_enum_param(hcam, param_id, index, value, text, length) != 0) return 1;
    if (IsPlugin(hcam)) return pi_get_enum_param(hcam, param_id, index, value, text, length);
    return pm_get_enum_param(hcam, param_id, index, value, text, length);
}

rs_bool pl_enum_str_length(i16 hcam, u32 param_id, u32 index, u32* length) {
    if (pl_cam_check(hcam) == 0 || !Given(length)) return 0;
    if (IsPlugin(hcam)) return pi_enum_str_length(hcam, param_id, index, length);
    return pm_enum_str_length(hcam, param_id, index, length);
}
