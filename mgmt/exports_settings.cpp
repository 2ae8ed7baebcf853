// Exports that carry a settings record: read with a handle (kind HR), sent
// with a handle (kind HS), and routed by the record's stamp (kind S).
#include "childdriver/orva_api.h"
#include "mgmt/routing.h"

using namespace orva::mgmt;

// ---- Handle with settings read ------------------------------------------------

ORVA_EXPORT Orva_Err Orva_ReadDefaultSettings(Orva_Handle handle, Orva_Settings* settings) {
    // The record is output here, so the handle has to name the child: whatever the record held
    // before says nothing about where the call belongs.
    return RouteHandleRead<decltype(Orva_ReadDefaultSettings)>(__func__, handle, settings);
}

// Shares the read route with the defaults; the two differ only in the function name and signature
// handed to the router.
ORVA_EXPORT Orva_Err Orva_ReadSettingsFromCam(Orva_Handle handle, Orva_Settings* settings) {
    return RouteHandleRead<decltype(Orva_ReadSettingsFromCam)>(__func__, handle, settings);
}

// ---- Handle with settings -----------------------------------------------------

ORVA_EXPORT Orva_Err Orva_SendSettingsToCam(Orva_Handle handle, Orva_Settings* settings) {
    // The record is input now, but the handle still picks the child, not the record's stamp. The
    // separate router sets this group apart from Orva_PostProcessSingleFrame, which sends its
    // record without the size adjustment.
    return RouteHandleSettings<decltype(Orva_SendSettingsToCam)>(__func__, handle, settings);
}

ORVA_EXPORT Orva_Err Orva_TranslateSettings(Orva_Handle handle, Orva_Settings* settings) {
    return RouteHandleSettings<decltype(Orva_TranslateSettings)>(__func__, handle, settings);
}

// The record goes in by non-const pointer throughout this group, so a caller should not count on
// finding it unchanged afterwards.
ORVA_EXPORT Orva_Err Orva_PreflightSettings(Orva_Handle handle, Orva_Settings* settings) {
    return RouteHandleSettings<decltype(Orva_PreflightSettings)>(__func__, handle, settings);
}

// The arguments after settings follow the order of Orva_QueueFrame, and only the route differs.
// The fuzz target pairs a cbFlags of 0 with a null callback.
ORVA_EXPORT Orva_Err Orva_QueueSettings(Orva_Handle handle, Orva_Settings* settings,
                                        Orva_AsyncCallback callback, uint32_t cbFlags,
                                        void* userPtr, uint32_t userData) {
    return RouteHandleSettings<decltype(Orva_QueueSettings)>(__func__, handle, settings, callback,
                                                             cbFlags, userPtr, userData);
}

// ---- Settings -------------------------------------------------------------------

ORVA_EXPORT Orva_Err Orva_GetParam(Orva_Settings* settings, Orva_Param key, uint32_t* value) {
    // No handle exists in this group: the record's stamp picks the child. A record whose words
    // were overwritten is therefore routed by whatever its stamp holds now, a case the fuzz target
    // produces on purpose.
    return RouteSettings<decltype(Orva_GetParam)>(__func__, settings, key, value);
}

// Without a handle the change can only concern the record. It takes a call that has one, such as
// Orva_SendSettingsToCam, to bring it to a camera.
ORVA_EXPORT Orva_Err Orva_SetParam(Orva_Settings* settings, Orva_Param key, uint32_t value) {
    return RouteSettings<decltype(Orva_SetParam)>(__func__, settings, key, value);
}

// The limit is asked of the child that the record's stamp names, so records of different children
// may give different limits for the same key.
ORVA_EXPORT Orva_Err Orva_GetParamMin(Orva_Settings* settings, Orva_Param key, uint32_t* value) {
    return RouteSettings<decltype(Orva_GetParamMin)>(__func__, settings, key, value);
}

ORVA_EXPORT Orva_Err Orva_GetParamMax(Orva_Settings* settings, Orva_Param key, uint32_t* value) {
    return RouteSettings<decltype(Orva_GetParamMax)>(__func__, settings, key, value);
}

// The 64-bit calls have a key type of their own, and value must point to a full uint64_t: a 32-bit
// variable there would be too small for the result.
ORVA_EXPORT Orva_Err Orva_GetParam64(Orva_Settings* settings, Orva_Param64 key, uint64_t* value) {
    return RouteSettings<decltype(Orva_GetParam64)>(__func__, settings, key, value);
}

// The value travels at its full 64 bits, whereas Orva_SetParam takes only 32.
ORVA_EXPORT Orva_Err Orva_SetParam64(Orva_Settings* settings, Orva_Param64 key, uint64_t value) {
    return RouteSettings<decltype(Orva_SetParam64)>(__func__, settings, key, value);
}

ORVA_EXPORT Orva_Err Orva_GetParam64Min(Orva_Settings* settings, Orva_Param64 key,
                                        uint64_t* value) {
    return RouteSettings<decltype(Orva_GetParam64Min)>(__func__, settings, key, value);
}

ORVA_EXPORT Orva_Err Orva_GetParam64Max(Orva_Settings* settings, Orva_Param64 key,
                                        uint64_t* value) {
    return RouteSettings<decltype(Orva_GetParam64Max)>(__func__, settings, key, value);
}

// The signed calls use int32_t from end to end, so a negative value needs no conversion on its way
// through this layer.
ORVA_EXPORT Orva_Err Orva_GetParamS32(Orva_Settings* settings, Orva_ParamS32 key, int32_t* value) {
    return RouteSettings<decltype(Orva_GetParamS32)>(__func__, settings, key, value);
}

ORVA_EXPORT Orva_Err Orva_SetParamS32(Orva_Settings* settings, Orva_ParamS32 key, int32_t value) {
    return RouteSettings<decltype(Orva_SetParamS32)>(__func__, settings, key, value);
}

ORVA_EXPORT Orva_Err Orva_GetParamS32Min(Orva_Settings* settings, Orva_ParamS32 key,
                                         int32_t* value) {
    return RouteSettings<decltype(Orva_GetParamS32Min)>(__func__, settings, key, value);
}

ORVA_EXPORT Orva_Err Orva_GetParamS32Max(Orva_Settings* settings, Orva_ParamS32 key,
                                         int32_t* value) {
    return RouteSettings<decltype(Orva_GetParamS32Max)>(__func__, settings, key, value);
}

// size goes in as the capacity of table, counted in elements: 10 stands for 40 bytes here. It is a
// pointer, so it needs a variable that is set before the call.
ORVA_EXPORT Orva_Err Orva_GetParamSparseTable(Orva_Settings* settings, Orva_Param key,
                                              uint32_t* table, int32_t* size) {
    return RouteSettings<decltype(Orva_GetParamSparseTable)>(__func__, settings, key, table, size);
}

// Capacity counts elements here too, but each takes eight bytes, so the same 10 stands for 80
// bytes.
ORVA_EXPORT Orva_Err Orva_GetParamSparseTable64(Orva_Settings* settings, Orva_Param64 key,
                                                uint64_t* table, int32_t* size) {
    return RouteSettings<decltype(Orva_GetParamSparseTable64)>(__func__, settings, key, table,
                                                               size);
}

ORVA_EXPORT Orva_Err Orva_GetParamSparseTableS32(Orva_Settings* settings, Orva_ParamS32 key,
                                                 int32_t* table, int32_t* size) {
    return RouteSettings<decltype(Orva_GetParamSparseTableS32)>(__func__, settings, key, table,
                                                                size);
}

// The answer is an Orva_Err and not a flag in an out-parameter, so a routing failure and the
// child's verdict share the one return value.
ORVA_EXPORT Orva_Err Orva_IsRangeTable(Orva_Settings* settings, Orva_Param key) {
    return RouteSettings<decltype(Orva_IsRangeTable)>(__func__, settings, key);
}

ORVA_EXPORT Orva_Err Orva_IsRangeTable64(Orva_Settings* settings, Orva_Param64 key) {
    return RouteSettings<decltype(Orva_IsRangeTable64)>(__func__, settings, key);
}

ORVA_EXPORT Orva_Err Orva_IsRangeTableS32(Orva_Settings* settings, Orva_ParamS32 key) {
    return RouteSettings<decltype(Orva_IsRangeTableS32)>(__func__, settings, key);
}

ORVA_EXPORT Orva_Err Orva_IsSparseTable(Orva_Settings* settings, Orva_Param key) {
    return RouteSettings<decltype(Orva_IsSparseTable)>(__func__, settings, key);
}

ORVA_EXPORT Orva_Err Orva_IsSparseTable64(Orva_Settings* settings, Orva_Param64 key) {
    return RouteSettings<decltype(Orva_IsSparseTable64)>(__func__, settings, key);
}

ORVA_EXPORT Orva_Err Orva_IsSparseTableS32(Orva_Settings* settings, Orva_ParamS32 key) {
    return RouteSettings<decltype(Orva_IsSparseTableS32)>(__func__, settings, key);
}

// The rectangle is passed on unclamped, position before extent. All four numbers have the same
// type, so the compiler would not notice if two were swapped.
ORVA_EXPORT Orva_Err Orva_AutoExpose(Orva_Settings* settings, uint32_t x, uint32_t y,
                                     uint32_t width, uint32_t height) {
    return RouteSettings<decltype(Orva_AutoExpose)>(__func__, settings, x, y, width, height);
}

// Uses the same rectangle order as Orva_AutoExpose, also without a range check here.
ORVA_EXPORT Orva_Err Orva_WhiteBalance(Orva_Settings* settings, uint32_t x, uint32_t y,
                                       uint32_t width, uint32_t height) {
    return RouteSettings<decltype(Orva_WhiteBalance)>(__func__, settings, x, y, width, height);
}
