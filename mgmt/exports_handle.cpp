// Exports routed by the camera handle record (kind H).
#include "childdriver/orva_api.h"
#include "mgmt/routing.h"

using namespace orva::mgmt;

// __func__ hands the router this export's own name and decltype its signature, so renaming the
// function also changes the name passed on. The handle is the token Orva_OpenCamera gave out, not
// the child's own handle, which stays in the record's cell.
ORVA_EXPORT Orva_Err Orva_GetInfo(Orva_Handle handle, Orva_Info key, uint32_t* value) {
    return RouteHandle<decltype(Orva_GetInfo)>(__func__, handle, key, value);
}

// The handle is declared as a plain uint32_t here, yet it takes the same route as an Orva_Handle.
ORVA_EXPORT Orva_Err Orva_SetFrameBuffers(uint32_t handle, uint32_t b, uint32_t c) {
    return RouteHandle<decltype(Orva_SetFrameBuffers)>(__func__, handle, b, c);
}

ORVA_EXPORT Orva_Err Orva_SetStreaming(Orva_Handle handle, uint32_t on) {
    return RouteHandle<decltype(Orva_SetStreaming)>(__func__, handle, on);
}

// Nothing is checked at this level: a null frame travels on to the router as it is.
ORVA_EXPORT Orva_Err Orva_GrabFrame(Orva_Handle handle, Orva_Frame* frame) {
    return RouteHandle<decltype(Orva_GrabFrame)>(__func__, handle, frame);
}

ORVA_EXPORT Orva_Err Orva_GrabFrameNow(uint32_t handle, uint32_t b) {
    return RouteHandle<decltype(Orva_GrabFrameNow)>(__func__, handle, b);
}

ORVA_EXPORT Orva_Err Orva_GrabRawNow(uint32_t handle, uint32_t b) {
    return RouteHandle<decltype(Orva_GrabRawNow)>(__func__, handle, b);
}

ORVA_EXPORT Orva_Err Orva_ProcessRaw(uint32_t handle, uint32_t b) {
    return RouteHandle<decltype(Orva_ProcessRaw)>(__func__, handle, b);
}

// A queued frame has to outlive this call. The fuzz target, for one, leaves the record and its
// buffer alone until the cameras are aborted and closed.
ORVA_EXPORT Orva_Err Orva_QueueFrame(Orva_Handle handle, Orva_Frame* frame,
                                     Orva_AsyncCallback callback, uint32_t cbFlags, void* userPtr,
                                     uint32_t userData) {
    return RouteHandle<decltype(Orva_QueueFrame)>(__func__, handle, frame, callback, cbFlags,
                                                  userPtr, userData);
}

// Belongs before Orva_CloseCamera when frames may still be queued, which is the order the fuzz
// session keeps at its end.
ORVA_EXPORT Orva_Err Orva_Abort(Orva_Handle handle) {
    return RouteHandle<decltype(Orva_Abort)>(__func__, handle);
}

ORVA_EXPORT Orva_Err Orva_Trigger(Orva_Handle handle) {
    return RouteHandle<decltype(Orva_Trigger)>(__func__, handle);
}

// size is the room in text, counted in bytes.
ORVA_EXPORT Orva_Err Orva_GetSerialString(Orva_Handle handle, char* text, uint32_t size) {
    return RouteHandle<decltype(Orva_GetSerialString)>(__func__, handle, text, size);
}

ORVA_EXPORT Orva_Err Orva_GetCameraModelString(Orva_Handle handle, char* text, uint32_t size) {
    return RouteHandle<decltype(Orva_GetCameraModelString)>(__func__, handle, text, size);
}

// Support queries go by handle, while Orva_GetParam and its kin go by the settings record, so no
// record is needed to ask.
ORVA_EXPORT Orva_Err Orva_IsParamSupported(Orva_Handle handle, Orva_Param key) {
    return RouteHandle<decltype(Orva_IsParamSupported)>(__func__, handle, key);
}

ORVA_EXPORT Orva_Err Orva_IsParamS32Supported(Orva_Handle handle, Orva_ParamS32 key) {
    return RouteHandle<decltype(Orva_IsParamS32Supported)>(__func__, handle, key);
}

ORVA_EXPORT Orva_Err Orva_IsParam64Supported(Orva_Handle handle, Orva_Param64 key) {
    return RouteHandle<decltype(Orva_IsParam64Supported)>(__func__, handle, key);
}

ORVA_EXPORT Orva_Err Orva_RegisterUnpluggedCallback(Orva_Handle handle, Orva_AsyncCallback callback,
                                                    void* userPtr) {
    return RouteHandle<decltype(Orva_RegisterUnpluggedCallback)>(__func__, handle, callback,
                                                                 userPtr);
}

// Takes a settings record and two frames, without the size adjustment.
ORVA_EXPORT Orva_Err Orva_PostProcessSingleFrame(Orva_Handle handle, Orva_Settings* settings,
                                                 Orva_Frame* in, Orva_Frame* out) {
    return RouteHandle<decltype(Orva_PostProcessSingleFrame)>(__func__, handle, settings, in, out);
}

// count is in 32-bit words, not bytes, so a count of 3 means 12 bytes at data. checkWord is passed
// on without being tested here.
ORVA_EXPORT Orva_Err _Orva_factory_reserved0(Orva_Handle handle, uint32_t type, uint32_t* data,
                                             uint32_t count, uint32_t checkWord) {
    return RouteHandle<decltype(_Orva_factory_reserved0)>(__func__, handle, type, data, count,
                                                          checkWord);
}
