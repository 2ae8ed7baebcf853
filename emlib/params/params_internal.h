// What the parameter layers share: camera checks with the routing by driver
// type, output-pointer checks, command exchanges and the reply decoders.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "emlib/core/records.h"
#include "emlib/cvemcam.h"

namespace orva::emlib::params {

using core::CameraEntry;
using core::CameraReads;
using core::CameraRws;
using core::Entry;
using core::ReadsOf;
using core::RwsOf;
using core::SetError;

inline u16 Be16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }
inline u8 Hi(u16 v) { return static_cast<u8>(v >> 8); }
inline u8 Lo(u16 v) { return static_cast<u8>(v & 0xFF); }

// Whether the camera is served by the controller-manager plug-in.
inline bool IsPlugin(i16 hcam) { return Entry(hcam).driverType != 0; }

// An output pointer the caller must give: null sets 2006.
inline bool Given(const void* p) {
    if (p != nullptr) return true;
    SetError(C2_NULL_POINTER);
    return false;
}

// The camera check, then the output pointer.
inline bool CheckedOut(i16 hcam, const void* out) { return pl_cam_check(hcam) != 0 && Given(out); }
// The camera's information records (which make the camera check), then the
// output pointer.
inline bool ReadsOut(i16 hcam, const void* out) {
    return pv_cam_get_reads(hcam) != 0 && Given(out);
}
inline bool RwsOut(i16 hcam, const void* out) { return pv_cam_get_rws(hcam) != 0 && Given(out); }

// Sends the command bytes to a native camera, followed by the reply request
// 28 with replyBytes when a reply is wanted, and copies the reply.
rs_bool Exchange(i16 hcam, std::initializer_list<u8> bytes, u16 replyBytes = 0,
                 u8* reply = nullptr);

// The plug-in path of the functions whose plug-in cameras are served by
// their controller. The device layer enters no plug-in camera yet, so no
// camera has a controller: the path fails as it does without one.
rs_bool NoController(u16 code = C2_BAD_CONTROLLER);

// --- reply decoders (functions of the reply bytes alone) ---------------------------------
inline constexpr std::size_t kAlphaReplyBytes = 32;
// The 32-byte alphanumeric text reply: its last byte is cleared; the 26
// capital letters in a row mean "none" (empty text). Writes at most 32
// characters and returns the text's length.
u32 DecodeAlphaText(u8* reply, char* text);

// A port state reply (type, value): false for a type the library does not
// handle. A DAC's value is in thousandths.
bool DecodePortState(const u8* reply, double& state);

// The shutter status of a 9-byte status reply (0 fault ... 4 closed).
i16 DecodeShutterStatus(const u8* reply);

// --- shared steps ----------------------------------------------------------------------------
// Copies the kept pixel time to the previous one and keeps the new one.
void KeepPixelTime(i16 hcam, u16 pixelTime);
// Announces the camera's pixel time to the driver.
void AnnouncePixelTime(i16 hcam);
// Marks the readout script stale while the settings changed (2003 when that
// fails).
rs_bool InvalidateScriptIfChanged(i16 hcam);

// --- enumerations ---------------------------------------------------------------------------
// An attribute of an enumeration read with the generic read: 2017 when it
// cannot be read.
bool EnumAttribute(i16 hcam, u32 id, i16 attribute, u32& out);
// An entry's value by the enumeration's minimum and maximum: index +
// minimum, the index between the two (else 2020).
bool EnumValueByMinMax(i16 hcam, u32 id, u32 index, i32& value);

// Writes a value of a parameter type into a caller's buffer of that width.
void WriteTyped(u16 type, double value, void* out);
// The width of a value of the type in a caller's buffer (0 for text).
std::size_t TypeWidth(u16 type);

// The frame-function plug-in: where it is loaded from (tests point it
// elsewhere), and forgetting it (tests only).
void SetFrameFunctionFolder(const char* folder);
void UnloadFrameFunctions();

}  // namespace orva::emlib::params
