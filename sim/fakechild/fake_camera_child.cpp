// A fake child driver of table cameras: each camera is a description in the
// CameraState (fake_camera_control.h), and its settings records use the
// FireWire child's layout (parameters by key, handle word, validity marker).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "childdriver/orva_api.h"
#include "sim/fakechild/fake_camera_control.h"

using namespace orva::fakechild;

namespace {

// Camera driver calls are answered from this one table, which a test fills in place through the
// pointer FakeCamera_State returns. Opening a camera yields a handle made from its index, and
// reading settings fills a record with that handle, a marker and the parameter values. The get and
// set calls then work on the record alone, with the camera's table deciding what is supported and
// in range. Values reach the camera only when the record is sent. Nothing here locks, so the test
// and the driver's callers must not use the table at the same time.
CameraState g_state{};

// The camera's index is added to this, so camera 2 gets 0xCA0E0002.
constexpr Orva_Handle kHandleBase = 0xCA0E0000u;

// Lets a test force a failure by exported function name and, if wanted, by key. Calls without a
// key pass kAnyKey, so they fail only if the test left failKey at kAnyKey as well. code is written
// only when the result is true.
bool Fails(const char* call, std::uint32_t key, Orva_Err& code) {
    if (g_state.failCall[0] == '\0' || std::strcmp(g_state.failCall, call) != 0) return false;
    if (g_state.failKey != kAnyKey && g_state.failKey != key) return false;
    code = g_state.failCode;
    return true;
}

TableCamera* CameraOfHandle(Orva_Handle handle) {
    // Unsigned, so a handle below the base wraps to a large index and is refused by the next test:
    // handle 0 gives 0x35F20000.
    const std::uint32_t index = handle - kHandleBase;
    // The count comes from the test, so it is capped at the table's size before it is trusted as a
    // bound.
    if (index >= std::min(g_state.cameraCount, kMaxTableCameras)) return nullptr;
    TableCamera& camera = g_state.cameras[index];
    return camera.open ? &camera : nullptr;
}

// Checks size and marker before it believes the handle word. As the lookup wants an open camera, a
// record becomes unusable once its camera is closed.
TableCamera* CameraOfSettings(const Orva_Settings* settings) {
    if (settings == nullptr || settings->size != Orva_SettingsSize ||
        settings->data[Orva_SettingsMarkerWord] != ORVA_SETTINGS_MARKER)
        return nullptr;
    return CameraOfHandle(settings->data[Orva_SettingsHandleWord]);
}

// Where a slot's value sits in a record: one word, or two (low word first).
std::uint32_t WordOf(std::uint32_t slot) {
    // The two 32-bit groups come first, one word per slot. The wide slot at position 1 of its
    // group takes the words Orva_Settings64Word + 2 and + 3.
    return slot < kParam32Count + kParamS32Count
               ? slot
               : Orva_Settings64Word + 2 * (slot - kParam32Count - kParamS32Count);
}
bool IsWide(std::uint32_t slot) { return slot >= kParam32Count + kParamS32Count; }

std::uint64_t Load(const Orva_Settings& s, std::uint32_t slot) {
    const std::uint32_t w = WordOf(slot);
    // The high word is widened before the shift, which would otherwise be done in 32 bits. Words
    // 0x89ABCDEF and 0x01234567 give 0x0123456789ABCDEF.
    return IsWide(slot) ? (std::uint64_t{s.data[w + 1]} << 32) | s.data[w] : s.data[w];
}

// For a narrow slot only the low 32 bits are kept and the next word, which belongs to another
// slot, is left alone.
void Store(Orva_Settings& s, std::uint32_t slot, std::uint64_t value) {
    const std::uint32_t w = WordOf(slot);
    s.data[w] = static_cast<std::uint32_t>(value);
    if (IsWide(slot)) s.data[w + 1] = static_cast<std::uint32_t>(value >> 32);
}

bool IsSigned(std::uint32_t slot) {
    return slot >= kParam32Count && slot < kParam32Count + kParamS32Count;
}

// The value of a signed slot as a 64-bit signed number.
std::int64_t Signed(std::uint32_t slot, std::uint64_t value) {
    // 0xFFFFFFFF becomes -1 in a signed slot but stays 4294967295 in an unsigned 32-bit one.
    return IsSigned(slot) ? static_cast<std::int32_t>(static_cast<std::uint32_t>(value))
                          : static_cast<std::int64_t>(value);
}

// Builds a whole record from the camera's current or default values. A forced failure is tested
// first, then the handle, then the pointer, and the record is untouched if any of them refuses.
Orva_Err Fill(Orva_Handle handle, Orva_Settings* settings, bool defaults, const char* call) {
    Orva_Err code;
    if (Fails(call, kAnyKey, code)) return code;
    TableCamera* camera = CameraOfHandle(handle);
    if (camera == nullptr) return cverrHandleInvalid;
    if (settings == nullptr) return cverrInvalidParameterValue;
    // Saved because the next step clears the record; the caller's stamp is put back at the end.
    // The word is therefore read from the record as passed in.
    const std::uint32_t stamp = settings->data[Orva_SettingsStampWord];
    *settings = Orva_Settings{};
    settings->size = Orva_SettingsSize;
    for (std::uint32_t slot = 0; slot < kParamSlots; ++slot) {
        const TableParam& p = camera->params[slot];
        // Unsupported slots keep the zero from the clearing.
        if (p.supported) Store(*settings, slot, defaults ? p.defaultValue : p.value);
    }
    settings->data[Orva_SettingsHandleWord] = handle;
    settings->data[Orva_SettingsMarkerWord] = ORVA_SETTINGS_MARKER;
    settings->data[Orva_SettingsStampWord] = stamp;
    return cverrSuccess;
}

// The parameter of a slot in a record's camera; null (with the code) when
// the record or the key is refused.
const TableParam* ParamOf(const Orva_Settings* settings, std::uint32_t slot, std::uint32_t count,
                          std::uint32_t key, const char* call, Orva_Err& code) {
    if (Fails(call, key, code)) return nullptr;
    TableCamera* camera = CameraOfSettings(settings);
    if (camera == nullptr) {
        code = cverrBadSettingsStructure;
        return nullptr;
    }
    // The key must be tested first: past its group's end the slot would belong to the next group
    // or lie outside the table. Each group has its own count for this reason.
    if (key >= count || !camera->params[slot].supported) {
        code = cverrNotSupported;
        return nullptr;
    }
    return &camera->params[slot];
}

// Reads from the record, not the camera, so a value set but not yet sent is what comes back. The
// camera is consulted only for support.
template <typename T>
Orva_Err Get(Orva_Settings* s, std::uint32_t slot, std::uint32_t count, std::uint32_t key,
             T* value, const char* call) {
    Orva_Err code = cverrSuccess;
    if (ParamOf(s, slot, count, key, call, code) == nullptr) return code;
    if (value == nullptr) return cverrInvalidParameterValue;
    *value = static_cast<T>(Load(*s, slot));
    return cverrSuccess;
}

// Limits come from the camera's table; the record only identifies which camera.
template <typename T>
Orva_Err Bound(Orva_Settings* s, std::uint32_t slot, std::uint32_t count, std::uint32_t key,
               T* value, bool maximum, const char* call) {
    Orva_Err code = cverrSuccess;
    const TableParam* p = ParamOf(s, slot, count, key, call, code);
    if (p == nullptr) return code;
    if (value == nullptr) return cverrInvalidParameterValue;
    *value = static_cast<T>(maximum ? p->maximum : p->minimum);
    return cverrSuccess;
}

Orva_Err Set(Orva_Settings* s, std::uint32_t slot, std::uint32_t count, std::uint32_t key,
             std::uint64_t value, const char* call) {
    Orva_Err code = cverrSuccess;
    const TableParam* p = ParamOf(s, slot, count, key, call, code);
    if (p == nullptr) return code;
    // Two zero limits mean that no range applies, so any value is stored.
    if (p->minimum != 0 || p->maximum != 0) {
        // Both sides are compared as signed numbers. With a minimum of -10 (0xFFFFFFF6), a signed
        // slot accepts -5 (0xFFFFFFFB) and refuses -11.
        const std::int64_t v = Signed(slot, value);
        if (v < Signed(slot, p->minimum) || v > Signed(slot, p->maximum))
            return cverrInvalidParameterValue;
    }
    // Only the record changes; the camera keeps its old value until the send.
    Store(*s, slot, value);
    return cverrSuccess;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) CameraState* FakeCamera_State(void) {
    return &g_state;
}

ORVA_EXPORT Orva_Err Orva_LoadDriver(void) { return cverrSuccess; }
// Releasing closes nothing: the open flags stay as they were.
ORVA_EXPORT void Orva_ReleaseDriver(void) {}

// count is the list's capacity on entry and the number of cameras on return. With three cameras
// and a capacity of 2, two items are written, 3 is returned in count and the call still succeeds.
ORVA_EXPORT Orva_Err Orva_ListCameras(Orva_CamListItem* list, uint32_t* count) {
    if (list == nullptr || count == nullptr) return cverrInvalidParameterValue;
    const std::uint32_t cameras = std::min(g_state.cameraCount, kMaxTableCameras);
    for (std::uint32_t i = 0; i < cameras && i < *count; ++i) {
        list[i] = Orva_CamListItem{};
        list[i].cameraId = i;
        list[i].cameraType = g_state.cameras[i].cameraType;
        list[i].uniqueId = g_state.cameras[i].uniqueId;
        list[i].isOpen = g_state.cameras[i].open;
    }
    *count = cameras;
    return cverrSuccess;
}

ORVA_EXPORT Orva_Err Orva_OpenCamera(uint32_t cameraId, Orva_Handle* handle) {
    Orva_Err code;
    if (Fails(__func__, kAnyKey, code)) return code;
    if (handle == nullptr) return cverrInvalidParameterValue;
    if (cameraId >= std::min(g_state.cameraCount, kMaxTableCameras)) return cverrInvalidCameraId;
    TableCamera& camera = g_state.cameras[cameraId];
    // A camera has one handle at a time, and closing it makes the same handle value available to
    // the next open.
    if (camera.open) return cverrCameraAlreadyOpen;
    camera.open = 1;
    *handle = kHandleBase + cameraId;
    return cverrSuccess;
}

ORVA_EXPORT Orva_Err Orva_CloseCamera(Orva_Handle handle) {
    TableCamera* camera = CameraOfHandle(handle);
    if (camera == nullptr) return cverrHandleInvalid;
    camera->open = 0;
    return cverrSuccess;
}

ORVA_EXPORT Orva_Err Orva_GetInfo(Orva_Handle handle, Orva_Info key, uint32_t* value) {
    Orva_Err code;
    if (Fails(__func__, key, code)) return code;
    TableCamera* camera = CameraOfHandle(handle);
    if (camera == nullptr) return cverrHandleInvalid;
    if (value == nullptr) return cverrInvalidParameterValue;
    // Type and unique id come from the camera's own fields, so they are answered without a look at
    // infoSupported.
    if (key == cvinfCameraType) {
        *value = camera->cameraType;
        return cverrSuccess;
    }
    if (key == cvinfUniqueId) {
        *value = camera->uniqueId;
        return cverrSuccess;
    }
    // The bound has to be tested before the key is used as an index.
    if (key >= cvinfCount || !camera->infoSupported[key]) return cverrNotSupported;
    *value = camera->info[key];
    return cverrSuccess;
}

ORVA_EXPORT Orva_Err Orva_GetSerialString(Orva_Handle handle, char* text, uint32_t size) {
    TableCamera* camera = CameraOfHandle(handle);
    if (camera == nullptr) return cverrHandleInvalid;
    if (text == nullptr || size == 0) return cverrInvalidParameterValue;
    // Cut to fit but terminated: unique id 12345 with a size of 8 gives "TABLE-1", and the call
    // succeeds.
    std::snprintf(text, size, "TABLE-%u", camera->uniqueId);
    return cverrSuccess;
}

ORVA_EXPORT Orva_Err Orva_ReadSettingsFromCam(Orva_Handle h, Orva_Settings* s) {
    return Fill(h, s, false, __func__);
}
ORVA_EXPORT Orva_Err Orva_ReadDefaultSettings(Orva_Handle h, Orva_Settings* s) {
    return Fill(h, s, true, __func__);
}

// The camera takes the record's values, except those it keeps; the record
// then shows what the camera holds.
ORVA_EXPORT Orva_Err Orva_SendSettingsToCam(Orva_Handle h, Orva_Settings* s) {
    Orva_Err code;
    if (Fails(__func__, kAnyKey, code)) return code;
    TableCamera* camera = CameraOfSettings(s);
    // The record must come from the camera it is sent to; one read from another open camera is
    // refused.
    if (camera == nullptr || CameraOfHandle(h) != camera) return cverrBadSettingsStructure;
    // Counts accepted sends only, as refusals have returned by now.
    ++g_state.sends;
    for (std::uint32_t slot = 0; slot < kParamSlots; ++slot) {
        TableParam& p = camera->params[slot];
        if (!p.supported) continue;
        // With sendKeeps the camera ends up with keptValue whatever was sent, and the record is
        // updated to match, so a caller can notice that its value wasn't taken. No range is
        // checked here.
        p.value = p.sendKeeps ? p.keptValue : Load(*s, slot);
        Store(*s, slot, p.value);
    }
    return cverrSuccess;
}

// __func__ passes this export's own name down, which is what failCall is compared with. The
// wrappers below do likewise, so a test can fail one variant and leave the others working.
ORVA_EXPORT Orva_Err Orva_GetParam(Orva_Settings* s, Orva_Param k, uint32_t* v) {
    return Get(s, Slot32(k), kParam32Count, k, v, __func__);
}
ORVA_EXPORT Orva_Err Orva_GetParamS32(Orva_Settings* s, Orva_ParamS32 k, int32_t* v) {
    return Get(s, SlotS32(k), kParamS32Count, k, v, __func__);
}
ORVA_EXPORT Orva_Err Orva_GetParam64(Orva_Settings* s, Orva_Param64 k, uint64_t* v) {
    return Get(s, Slot64(k), kParam64Count, k, v, __func__);
}
ORVA_EXPORT Orva_Err Orva_SetParam(Orva_Settings* s, Orva_Param k, uint32_t v) {
    return Set(s, Slot32(k), kParam32Count, k, v, __func__);
}
ORVA_EXPORT Orva_Err Orva_SetParamS32(Orva_Settings* s, Orva_ParamS32 k, int32_t v) {
    // Goes through 32 bits, so -1 travels as 0xFFFFFFFF instead of being sign-extended to 64 bits.
    return Set(s, SlotS32(k), kParamS32Count, k, static_cast<std::uint32_t>(v), __func__);
}
ORVA_EXPORT Orva_Err Orva_SetParam64(Orva_Settings* s, Orva_Param64 k, uint64_t v) {
    return Set(s, Slot64(k), kParam64Count, k, v, __func__);
}
ORVA_EXPORT Orva_Err Orva_GetParamMin(Orva_Settings* s, Orva_Param k, uint32_t* v) {
    return Bound(s, Slot32(k), kParam32Count, k, v, false, __func__);
}
ORVA_EXPORT Orva_Err Orva_GetParamMax(Orva_Settings* s, Orva_Param k, uint32_t* v) {
    return Bound(s, Slot32(k), kParam32Count, k, v, true, __func__);
}
ORVA_EXPORT Orva_Err Orva_GetParamS32Min(Orva_Settings* s, Orva_ParamS32 k, int32_t* v) {
    return Bound(s, SlotS32(k), kParamS32Count, k, v, false, __func__);
}
ORVA_EXPORT Orva_Err Orva_GetParamS32Max(Orva_Settings* s, Orva_ParamS32 k, int32_t* v) {
    return Bound(s, SlotS32(k), kParamS32Count, k, v, true, __func__);
}
ORVA_EXPORT Orva_Err Orva_GetParam64Min(Orva_Settings* s, Orva_Param64 k, uint64_t* v) {
    return Bound(s, Slot64(k), kParam64Count, k, v, false, __func__);
}
ORVA_EXPORT Orva_Err Orva_GetParam64Max(Orva_Settings* s, Orva_Param64 k, uint64_t* v) {
    return Bound(s, Slot64(k), kParam64Count, k, v, true, __func__);
}

ORVA_EXPORT Orva_Err Orva_GetParamSparseTable(Orva_Settings* s, Orva_Param k, uint32_t* table,
                                              int32_t* size) {
    Orva_Err code = cverrSuccess;
    const TableParam* p = ParamOf(s, Slot32(k), kParam32Count, k, __func__, code);
    if (p == nullptr) return code;
    if (table == nullptr || size == nullptr || *size < 0) return cverrInvalidParameterValue;
    if (p->sparseCount == 0) return cverrNotSupported;
    // The count in the table is capped at the array's size before it limits the copy.
    const std::uint32_t count = std::min(p->sparseCount, kMaxSparse);
    const std::uint32_t copied = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(*size));
    for (std::uint32_t i = 0; i < copied; ++i) table[i] = static_cast<std::uint32_t>(p->sparse[i]);
    // A short buffer has been filled as far as it goes by now. With five values and a size of 3,
    // three are copied, the call is refused and size stays 3, so the needed count isn't reported.
    if (count > static_cast<std::uint32_t>(*size)) return cverrInvalidParameterValue;
    *size = static_cast<std::int32_t>(count);
    return cverrSuccess;
}
