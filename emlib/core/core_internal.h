// What the parts of the public layer share: the started flag, the camera
// table with its name table, and the shared open marks.
#pragma once

#include <cstdint>

#include "emlib/cvemcam.h"
#include "emlib/ddi/ddi.h"

namespace orva::emlib::core {

inline constexpr int kMaxCameras = 16;
inline constexpr u16 kNoDevice = 0xFFFF;
// The class of every command of this library, the only one that may read.
inline constexpr u8 kHostCommands = 0x3F;

// A client function the readout-script generator calls when it is set.
using ScriptHook = ScriptHookFn;

// One camera of the table, in table order.
struct CameraEntry {
    char* name = nullptr;             // its slot in the name table (a name pointer)
    u16 devHandle = kNoDevice;        // device-layer handle (a device handle)
    u16 openFlag = 0;                 // 1 while open (an open flag)
    u16 scriptValid = 0;              // readout script sent (a script-valid flag)
    u16 readsValid = 0;               // CameraReads current (a reads-valid flag)
    u32 expBytes = 0;                 // exposure byte count
    ScriptHook scriptHook = nullptr;  // readout-script hook
    i16 driverType = 0;               // 0 native, else plug-in
    u32 pluginOrdinal = 0;            // 1 for the first plug-in camera, ...
    void* controller = nullptr;       // the plug-in's controller while open
    u16 continuousState = 0;          // continuous-acquisition state
    u16 rwsValid = 0;                 // CameraRws current (an rws-valid flag)
    u16 interruptMask = 0;
    u16 expMode = 0;
    u16 settingsChanged = 0;
    u16 pluginExposure = 0;
};

// --- started flag and error code ---------------------------------------------------
bool Initialised();
void SetInitialised(bool on);
i16 ErrorCode();
inline void SetError(u16 code) { pv_set_error_code(static_cast<i16>(code)); }
// Copies a message into a caller's 255-byte buffer, zero-filled and cut at
// 254 characters.
void CopyMessage(const char* text, char* msg);

// The device layer's hooks into this layer: the retries query, and what
// process detach closes and stops.
void InstallDeviceLayerHooks();
// What runs before each enumeration of the cameras: the deliverable starts
// the process's default simulated system there; the suites bring their own.
void SetBeforeEnumeration(void (*step)());
void BeforeEnumeration();
// What runs after each successful start and camera open: the deliverable
// arranges its detach at process exit there, while what the detach uses is
// still alive.
// The step is told which of the two it follows.
void SetAfterStartOrOpen(void (*step)(bool opened));
void AfterStartOrOpen(bool opened);

// --- the exposure layer's byte count ---------------------------------------------------
// The stream bytes of a camera's current exposure; false while the exposure
// layer keeps no records. The exposure layer installs the source when it is
// part of the program; without it there are no records.
using StreamBytesSource = bool (*)(i16 hcam, u32* bytes);
void SetStreamBytesSource(StreamBytesSource source);
bool StreamBytes(i16 hcam, u32* bytes);

// --- camera table ------------------------------------------------------------------------
i16 CameraCount();
// The entry of a camera index; only for indices below the count.
CameraEntry& Entry(i16 hcam);
// Whether hcam names a camera of the table; else error 116. The exported
// lower-layer functions make no camera check but must not reach past it.
bool KnownCamera(i16 hcam);

// --- shared open marks -------------------------------------------------------------------
// Whether the camera's mark is held by a running process.
bool OpenMarkSet(i16 index);
void SetOpenMark(i16 index, bool on);

// --- readout-script hook ----------------------------------------------------------------
ScriptHook ProcessScriptHook();
void SetProcessScriptHook(ScriptHook hook);

}  // namespace orva::emlib::core
