// The per-camera records (read-only information and kept settings) and the
// decoders that fill them from the camera's replies. The decoders are
// functions of the reply bytes alone.
#pragma once

#include <cstddef>

#include "emlib/core/core_internal.h"

namespace orva::emlib::core {

inline constexpr int kMaxModes = 20;
inline constexpr std::size_t kInfoReplyBytes = 42;
inline constexpr std::size_t kCapabilityReplyBytes = 8;
inline constexpr std::size_t kSubsystemNameBytes = 128;

struct ModeList {
    i32 mode[kMaxModes] = {};
    u32 count = 0;
};

struct CameraReads {
    char chipName[17] = {};
    u16 coolingMode = 0;
    u16 frameTransfer = 0;
    u32 fullWell = 0;
    u16 mpp = 0;  // 0 unknown, 1 off, 2 on, 3 selectable
    u16 parallelPitch = 0, parallelSize = 0, serialPitch = 0, serialSize = 0;
    u16 preampDelay = 0, preflash = 0, serialNumber = 0;
    u16 summingWell = 0;
    i16 tempLower = 0, tempUpper = 0;
    u16 speedEntries = 0;
    u16 firmwareMajor = 0;
    u16 expResCount = 0;
    double minExposure = 0.0;
    u16 ioPorts = 0;
    u16 firmwareMinor = 0;
    u16 adcOffset = 0, colour = 0, expResCommands = 0, ioCapable = 0, alphaSerial = 0,
        alphaFirmware = 0, scriptCapable = 0, interline = 0, altParallelModes = 0, pairedFrames = 0,
        accumulation = 0;
    ModeList parallelModes;
    ModeList timingModes;
    u16 emGainSettable = 0, flashDownload = 0;
    // What no camera reply sets: the readout script clears with the
    // alternate parallel clear, and the camera takes the exposure-mode
    // command before each new script.
    u16 altClear = 0;
    u16 expModeCommand = 0;
};

// One location of the readout script's I/O actions: the first and last
// action of its list.
struct ScriptControlEntry {
    IoScriptAction* first = nullptr;
    u32 second = 0;
    double value = -1.0;
    IoScriptAction* last = nullptr;
};
inline constexpr int kScriptControlEntries = 10;

struct CameraRws {
    i16 clearMode = 1;
    u16 clearCycles = 2;
    i16 parallelMode = 0;
    i16 shutterOpenMode = 1;
    i16 speedEntries = -1;
    u16 pixelTime = 0;
    u16 previousPixelTime = 1;
    u32 preampOffControl = 10000;
    u16 expResIndex = 0;
    u16 ioAddress = 0;
    u16 parallelSize = 0, serialSize = 0, prescan = 0, postscan = 0, premask = 0, postmask = 0;
    ScriptControlEntry* scriptControl = nullptr;
};

CameraReads& ReadsOf(i16 hcam);
CameraRws& RwsOf(i16 hcam);

// --- decoders ------------------------------------------------------------------------
// The 42-byte camera information reply.
void DecodeInfo(const u8* reply, CameraReads& reads);
// The 8 capability bytes; builds the mode lists as well.
void DecodeCapabilities(const u8* caps, CameraReads& reads);
void BuildParallelModes(CameraReads& reads);
void BuildTimingModes(CameraReads& reads);
// The 10-byte CCD geometry reply.
void DecodeGeometry(const u8* reply, CameraRws& rws);
// Copies at most n bytes of a reply as text, stopped at a zero byte; the
// rest of the n bytes are zero.
void CopyReplyText(const u8* reply, std::size_t n, char* out);
// The camera-control memory size from its 3-byte reply.
u16 DecodeCcsMemory(const u8* reply);
// The fault code of a 6-byte diagnostics reply, 0 when none.
u16 DecodeDiagnostics(const u8* reply);

// --- commands ------------------------------------------------------------------------
// Sends 26, the opcodes, 28 and the reply length to a native camera.
rs_bool ReadCommand(i16 hcam, const u8* opcodes, std::size_t count, u16 replyBytes, u8* reply);

// --- configuration ---------------------------------------------------------------------
void InitRecords(i16 count);
void FreeRecords();

}  // namespace orva::emlib::core
