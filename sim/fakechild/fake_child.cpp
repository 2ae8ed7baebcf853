// A fake child driver: exports the Orva API, answers as its State says and
// records every call with its arguments. Built in variants that lack chosen
// exports (see CMakeLists.txt).
#include <cstring>

#include "childdriver/orva_api.h"
#include "sim/fakechild/fake_child_control.h"

using namespace orva::fakechild;

namespace {

// The one state of this loaded library, zeroed at load: no cameras, no calls recorded, all result
// codes zero. The exports both read their answers from it and write their calls into it, and
// nothing here locks it, so a test should not change it while another thread is inside a call.
State g_state{};

// Writes one call into the ring of the newest kMaxCalls calls. The exports pass __func__, so the
// recorded name is the exported one. The settings pointer serves only for sizeSeen; a caller that
// wants its address recorded must also pass it in args, at its place in the signature.
template <typename... A>
void Note(const char* name, const Orva_Settings* settings, A... args) {
    // The count keeps rising while the slot wraps: with 64 slots, call 63 lands in slot 63 and
    // call 64 overwrites slot 0. A test therefore has to compare callCount with kMaxCalls before
    // it looks for an old call.
    Call& call = g_state.calls[g_state.callCount++ % kMaxCalls];
    // The slot may hold an older call with more arguments; clearing it keeps those values from
    // showing up beside the new ones.
    call = Call{};
    // At most 47 characters are copied, so the last byte stays zero and the name always ends.
    std::strncpy(call.name, name, kNameSize - 1);
    // The extra 0 keeps the array from having no elements when a call has no arguments. It is not
    // counted in argCount.
    const std::uint64_t packed[] = {Pack(args)..., 0};
    call.argCount = sizeof...(A);
    for (std::uint32_t i = 0; i < call.argCount && i < kMaxArgs; ++i) call.args[i] = packed[i];
    // This reads through the caller's pointer, so a non-null settings record must be readable even
    // in calls that otherwise ignore it.
    call.sizeSeen = settings ? settings->size : 0;
}

// Records the call of a function that takes no settings record.
template <typename... A>
Orva_Err Plain(const char* name, A... args) {
    // The null record makes sizeSeen 0. Pointer arguments are recorded by address and never
    // followed, so the caller's output variables keep their old contents even when callResult
    // reports success.
    Note(name, nullptr, args...);
    return g_state.callResult;
}

// Records the call of a function whose settings record is settings.
template <typename... A>
Orva_Err WithSettings(const char* name, const Orva_Settings* settings, A... args) {
    // Only the size word of the record is read. Its data and any output arguments stay untouched,
    // so these calls neither correct settings nor deliver values.
    Note(name, settings, args...);
    return g_state.callResult;
}

// Fills a record as a child does when it reads settings; the stamp word is
// left to the layer.
Orva_Err Fill(const char* name, Orva_Handle handle, Orva_Settings* settings) {
    // Recording comes before filling, because sizeSeen must show the size the caller passed in and
    // the next step overwrites it.
    Note(name, settings, handle, settings);
    if (settings != nullptr) {
        settings->size = Orva_SettingsSize;
        // Word i gets 0x5E770000 + i, so word 3 holds 0x5E770003 and a shifted or partial copy can
        // be recognised. The loop ends before the stamp word, which keeps what the caller had
        // there.
        for (std::uint32_t i = 0; i < Orva_SettingsStampWord; ++i) {
            settings->data[i] = FakeSettingsWord(i);
        }
    }
    // The record has been filled whatever this code is; a test that sets callResult to an error
    // gets a failing read that still changed the record.
    return g_state.callResult;
}

// Records a format test.
std::uint8_t Flag(const char* name, Orva_ImageFormat format) {
    // The format is recorded but does not influence the answer: every format test gives the same
    // flagResult.
    Note(name, nullptr, format);
    return g_state.flagResult;
}

// Bounds every index into cameras. A test may set cameraCount above the array, say to 150; then
// only cameras 0 to 99 can be listed, opened or closed, while the list call still reports 150.
std::uint32_t Listed() {
    return g_state.cameraCount < kMaxCameras ? g_state.cameraCount : kMaxCameras;
}

}  // namespace

// C linkage keeps the name unmangled, so that a lookup by kStateExport finds it, and the
// visibility attribute exports it even from a build that hides symbols. The pointer leads to the
// live state and is valid only while the library stays loaded.
extern "C" __attribute__((visibility("default"))) State* FakeChild_State(void) { return &g_state; }

ORVA_EXPORT Orva_Err Orva_LoadDriver(void) {
    // Loading has a result of its own, so a test can let the load succeed and later calls fail, or
    // the reverse.
    Note(__func__, nullptr);
    return g_state.loadResult;
}

// Releasing only leaves a record. Open flags and earlier calls remain, so a test can still inspect
// them while the library is loaded.
ORVA_EXPORT void Orva_ReleaseDriver(void) { Note(__func__, nullptr); }

ORVA_EXPORT Orva_Err Orva_LibVersion(uint16_t* a, uint16_t* b, uint16_t* c) {
    return Plain(__func__, a, b, c);
}

ORVA_EXPORT Orva_Err Orva_Version(uint16_t* a, uint16_t* b) { return Plain(__func__, a, b); }

// On entry *count is the capacity of list; on return it is the number of cameras that exist. With
// three cameras and *count at 2, two items are written and *count becomes 3, which tells the
// caller that its list was too small.
ORVA_EXPORT Orva_Err Orva_ListCameras(Orva_CamListItem* list, uint32_t* count) {
    Note(__func__, nullptr, list, count);
    if (list == nullptr || count == nullptr) return cverrInvalidParameterValue;
    // Taken before *count is overwritten below.
    const std::uint32_t capacity = *count;
    for (std::uint32_t i = 0; i < Listed() && i < capacity; ++i) {
        list[i] = Orva_CamListItem{};
        list[i].cameraId = i;
        list[i].cameraType = g_state.cameras[i].cameraType;
        list[i].uniqueId = g_state.cameras[i].uniqueId;
        list[i].isOpen = g_state.cameras[i].open;
    }
    // Neither this write nor the items above depend on listResult, so a failing list call can
    // still hand back data.
    if (!g_state.listLeavesCount) *count = g_state.cameraCount;
    return g_state.listResult;
}

// Like the FireWire child: a camera that is already open answers 11 and
// writes its handle.
ORVA_EXPORT Orva_Err Orva_OpenCamera(uint32_t cameraId, Orva_Handle* handle) {
    // Recorded before the argument checks, so refused opens appear in the call log too.
    Note(__func__, nullptr, cameraId, handle);
    if (handle == nullptr) return cverrInvalidParameterValue;
    if (cameraId >= Listed()) return cverrInvalidCameraId;
    Camera& camera = g_state.cameras[cameraId];
    // Tested before openResult: an open camera gives this answer even when the test has set
    // another error for opening.
    if (camera.open) {
        *handle = FakeHandle(cameraId);
        return cverrInvalidCameraId;
    }
    // A failed open leaves both *handle and the open flag unchanged.
    if (g_state.openResult != cverrSuccess) return g_state.openResult;
    camera.open = 1;
    *handle = FakeHandle(cameraId);
    return cverrSuccess;
}

ORVA_EXPORT Orva_Err Orva_CloseCamera(Orva_Handle handle) {
    Note(__func__, nullptr, handle);
    // Undoes FakeHandle. The subtraction is unsigned, so a handle below the base wraps to a large
    // number and fails the range check: handle 0 gives 0x3F220000.
    const std::uint32_t id = handle - FakeHandle(0);
    // A second close of the same handle fails here, since the first one cleared the flag.
    if (id >= Listed() || !g_state.cameras[id].open) return cverrHandleInvalid;
    g_state.cameras[id].open = 0;
    return cverrSuccess;
}

// The callback is recorded by address and never called; unplugging cannot be simulated through it.
ORVA_EXPORT Orva_Err Orva_RegisterUnpluggedCallback(Orva_Handle h, Orva_AsyncCallback cb, void* p) {
    return Plain(__func__, h, cb, p);
}

ORVA_EXPORT Orva_Err Orva_ReadSettingsFromCam(Orva_Handle h, Orva_Settings* s) {
    return Fill(__func__, h, s);
}
// Fills the same words as the read from the camera, so only the recorded name tells the two apart.
ORVA_EXPORT Orva_Err Orva_ReadDefaultSettings(Orva_Handle h, Orva_Settings* s) {
    return Fill(__func__, h, s);
}
ORVA_EXPORT Orva_Err Orva_PreflightSettings(Orva_Handle h, Orva_Settings* s) {
    return WithSettings(__func__, s, h, s);
}
ORVA_EXPORT Orva_Err Orva_SendSettingsToCam(Orva_Handle h, Orva_Settings* s) {
    return WithSettings(__func__, s, h, s);
}
ORVA_EXPORT Orva_Err Orva_TranslateSettings(Orva_Handle h, Orva_Settings* s) {
    return WithSettings(__func__, s, h, s);
}

// Nothing is queued and cb is never called, so a caller that waits for completion would wait
// forever. The six arguments exactly fill kMaxArgs.
ORVA_EXPORT Orva_Err Orva_QueueFrame(Orva_Handle h, Orva_Frame* f, Orva_AsyncCallback cb,
                                     uint32_t flags, void* p, uint32_t d) {
    return Plain(__func__, h, f, cb, flags, p, d);
}
ORVA_EXPORT Orva_Err Orva_QueueSettings(Orva_Handle h, Orva_Settings* s, Orva_AsyncCallback cb,
                                        uint32_t flags, void* p, uint32_t d) {
    return WithSettings(__func__, s, h, s, cb, flags, p, d);
}
ORVA_EXPORT Orva_Err Orva_Abort(Orva_Handle h) { return Plain(__func__, h); }
ORVA_EXPORT Orva_Err Orva_GrabFrame(Orva_Handle h, Orva_Frame* f) { return Plain(__func__, h, f); }
ORVA_EXPORT Orva_Err Orva_SetStreaming(Orva_Handle h, uint32_t on) {
    return Plain(__func__, h, on);
}
ORVA_EXPORT Orva_Err Orva_Trigger(Orva_Handle h) { return Plain(__func__, h); }
// There is no handle in this signature. The record is passed twice below: once for its size word,
// once as the first recorded argument.
ORVA_EXPORT Orva_Err Orva_AutoExpose(Orva_Settings* s, uint32_t x, uint32_t y, uint32_t w,
                                     uint32_t hgt) {
    return WithSettings(__func__, s, s, x, y, w, hgt);
}
ORVA_EXPORT Orva_Err Orva_WhiteBalance(Orva_Settings* s, uint32_t x, uint32_t y, uint32_t w,
                                       uint32_t hgt) {
    return WithSettings(__func__, s, s, x, y, w, hgt);
}
ORVA_EXPORT Orva_Err Orva_PostProcessSingleFrame(Orva_Handle h, Orva_Settings* s, Orva_Frame* in,
                                                 Orva_Frame* out) {
    return WithSettings(__func__, s, h, s, in, out);
}

// Parameter access.
ORVA_EXPORT Orva_Err Orva_GetParam(Orva_Settings* s, Orva_Param k, uint32_t* v) {
    return WithSettings(__func__, s, s, k, v);
}
ORVA_EXPORT Orva_Err Orva_GetParamS32(Orva_Settings* s, Orva_ParamS32 k, int32_t* v) {
    return WithSettings(__func__, s, s, k, v);
}
ORVA_EXPORT Orva_Err Orva_GetParam64(Orva_Settings* s, Orva_Param64 k, uint64_t* v) {
    return WithSettings(__func__, s, s, k, v);
}
ORVA_EXPORT Orva_Err Orva_SetParam(Orva_Settings* s, Orva_Param k, uint32_t v) {
    return WithSettings(__func__, s, s, k, v);
}
// A negative value is recorded with its sign extended to 64 bits: -1 appears as
// 0xFFFFFFFFFFFFFFFF.
ORVA_EXPORT Orva_Err Orva_SetParamS32(Orva_Settings* s, Orva_ParamS32 k, int32_t v) {
    return WithSettings(__func__, s, s, k, v);
}
ORVA_EXPORT Orva_Err Orva_SetParam64(Orva_Settings* s, Orva_Param64 k, uint64_t v) {
    return WithSettings(__func__, s, s, k, v);
}
ORVA_EXPORT Orva_Err Orva_GetParamMin(Orva_Settings* s, Orva_Param k, uint32_t* v) {
    return WithSettings(__func__, s, s, k, v);
}
ORVA_EXPORT Orva_Err Orva_GetParamMax(Orva_Settings* s, Orva_Param k, uint32_t* v) {
    return WithSettings(__func__, s, s, k, v);
}
ORVA_EXPORT Orva_Err Orva_GetParamS32Min(Orva_Settings* s, Orva_ParamS32 k, int32_t* v) {
    return WithSettings(__func__, s, s, k, v);
}
ORVA_EXPORT Orva_Err Orva_GetParamS32Max(Orva_Settings* s, Orva_ParamS32 k, int32_t* v) {
    return WithSettings(__func__, s, s, k, v);
}
ORVA_EXPORT Orva_Err Orva_GetParam64Min(Orva_Settings* s, Orva_Param64 k, uint64_t* v) {
    return WithSettings(__func__, s, s, k, v);
}
ORVA_EXPORT Orva_Err Orva_GetParam64Max(Orva_Settings* s, Orva_Param64 k, uint64_t* v) {
    return WithSettings(__func__, s, s, k, v);
}

// Support, sparse and range tables.
ORVA_EXPORT Orva_Err Orva_IsParamSupported(Orva_Handle h, Orva_Param k) {
    // Takes a handle and no record, so sizeSeen is 0 here, unlike in the table tests below.
    return Plain(__func__, h, k);
}
ORVA_EXPORT Orva_Err Orva_IsParamS32Supported(Orva_Handle h, Orva_ParamS32 k) {
    return Plain(__func__, h, k);
}
ORVA_EXPORT Orva_Err Orva_IsParam64Supported(Orva_Handle h, Orva_Param64 k) {
    return Plain(__func__, h, k);
}
ORVA_EXPORT Orva_Err Orva_IsSparseTable(Orva_Settings* s, Orva_Param k) {
    return WithSettings(__func__, s, s, k);
}
ORVA_EXPORT Orva_Err Orva_IsRangeTable(Orva_Settings* s, Orva_Param k) {
    return WithSettings(__func__, s, s, k);
}
ORVA_EXPORT Orva_Err Orva_IsSparseTableS32(Orva_Settings* s, Orva_ParamS32 k) {
    return WithSettings(__func__, s, s, k);
}
ORVA_EXPORT Orva_Err Orva_IsRangeTableS32(Orva_Settings* s, Orva_ParamS32 k) {
    return WithSettings(__func__, s, s, k);
}
ORVA_EXPORT Orva_Err Orva_IsSparseTable64(Orva_Settings* s, Orva_Param64 k) {
    return WithSettings(__func__, s, s, k);
}
ORVA_EXPORT Orva_Err Orva_IsRangeTable64(Orva_Settings* s, Orva_Param64 k) {
    return WithSettings(__func__, s, s, k);
}
ORVA_EXPORT Orva_Err Orva_GetParamSparseTable(Orva_Settings* s, Orva_Param k, uint32_t* t,
                                              int32_t* n) {
    // Neither the table nor its count is written, whatever callResult says.
    return WithSettings(__func__, s, s, k, t, n);
}
ORVA_EXPORT Orva_Err Orva_GetParamSparseTableS32(Orva_Settings* s, Orva_ParamS32 k, int32_t* t,
                                                 int32_t* n) {
    return WithSettings(__func__, s, s, k, t, n);
}
ORVA_EXPORT Orva_Err Orva_GetParamSparseTable64(Orva_Settings* s, Orva_Param64 k, uint64_t* t,
                                                int32_t* n) {
    return WithSettings(__func__, s, s, k, t, n);
}

// Info and strings.
ORVA_EXPORT Orva_Err Orva_GetInfo(Orva_Handle h, Orva_Info k, uint32_t* v) {
    return Plain(__func__, h, k, v);
}
ORVA_EXPORT Orva_Err Orva_GetSerialString(Orva_Handle h, char* t, uint32_t n) {
    // The text buffer gets no characters and no terminator; a caller must have initialised it
    // before reading it.
    return Plain(__func__, h, t, n);
}
ORVA_EXPORT Orva_Err Orva_GetCameraModelString(Orva_Handle h, char* t, uint32_t n) {
    return Plain(__func__, h, t, n);
}
ORVA_EXPORT Orva_Err Orva_SetFrameBuffers(uint32_t a, uint32_t b, uint32_t c) {
    return Plain(__func__, a, b, c);
}
ORVA_EXPORT Orva_Err Orva_GrabFrameNow(uint32_t a, uint32_t b) { return Plain(__func__, a, b); }
ORVA_EXPORT Orva_Err Orva_GrabRawNow(uint32_t a, uint32_t b) { return Plain(__func__, a, b); }
ORVA_EXPORT Orva_Err Orva_ProcessRaw(uint32_t a, uint32_t b) { return Plain(__func__, a, b); }
ORVA_EXPORT Orva_Err _Orva_factory_reserved0(Orva_Handle h, uint32_t a, uint32_t* b, uint32_t c,
                                             uint32_t d) {
    return Plain(__func__, h, a, b, c, d);
}

// Image-format helpers and frame conversions.
ORVA_EXPORT uint8_t Orva_is16bit(Orva_ImageFormat f) { return Flag(__func__, f); }
ORVA_EXPORT uint8_t Orva_is3Color(Orva_ImageFormat f) { return Flag(__func__, f); }
ORVA_EXPORT uint8_t Orva_isBayer(Orva_ImageFormat f) { return Flag(__func__, f); }
ORVA_EXPORT uint8_t Orva_isColor(Orva_ImageFormat f) { return Flag(__func__, f); }
ORVA_EXPORT uint8_t Orva_isMonochrome(Orva_ImageFormat f) { return Flag(__func__, f); }
// The answer is the test's sizeResult, not a product of the arguments; a caller's own arithmetic
// has to be checked against the recorded values.
ORVA_EXPORT uint32_t Orva_CalcImageSize(Orva_ImageFormat f, uint32_t w, uint32_t h) {
    Note(__func__, nullptr, f, w, h);
    return g_state.sizeResult;
}
ORVA_EXPORT Orva_Err Orva_BayerToRgb(uint32_t a, Orva_Frame* in, Orva_Frame* out) {
    return Plain(__func__, a, in, out);
}
ORVA_EXPORT Orva_Err Orva_BayerZoomVert(uint32_t a, Orva_Frame* in, Orva_Frame* out) {
    return Plain(__func__, a, in, out);
}
