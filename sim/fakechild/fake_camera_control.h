// Test control of the fake table-camera children: cameras described as data
// (type, information values, every parameter with its support, value, range,
// sparse table and default), what a send corrects, and one call that fails.
// The fake answers the open, information, settings and parameter calls and
// the serial string from that description, as a child driver of cameras that
// the FireWire child cannot give (the EM camera). A test reaches a loaded
// fake's state through its export FakeCamera_State.
#pragma once

#include <cstdint>

#include "childdriver/orva_api.h"

namespace orva::fakechild {

inline constexpr std::uint32_t kMaxTableCameras = 4;
inline constexpr std::uint32_t kMaxSparse = 16;
inline constexpr std::uint32_t kParam32Count = cvprmParam32Count;
inline constexpr std::uint32_t kParamS32Count = cvprmS32Count;
inline constexpr std::uint32_t kParam64Count = cvprm64Count;
inline constexpr std::uint32_t kParamSlots = kParam32Count + kParamS32Count + kParam64Count;
inline constexpr std::uint32_t kAnyKey = 0xFFFFFFFFu;

// The slot of a parameter in TableCamera::params: 32-bit keys first, then the
// signed ones, then the 64-bit ones.
constexpr std::uint32_t Slot32(Orva_Param key) { return key; }
constexpr std::uint32_t SlotS32(Orva_ParamS32 key) { return kParam32Count + key; }
constexpr std::uint32_t Slot64(Orva_Param64 key) {
    return kParam32Count + kParamS32Count + key;
}

// Signed values are kept as their 64-bit two's complement.
struct TableParam {
    std::uint8_t supported;
    std::uint64_t value;         // the camera's current value
    std::uint64_t defaultValue;  // what the default settings hold
    std::uint64_t minimum;
    std::uint64_t maximum;       // minimum == maximum == 0: no range check
    std::uint32_t sparseCount;   // 0: no sparse table
    std::uint64_t sparse[kMaxSparse];
    std::uint8_t sendKeeps;      // a send leaves the camera (and the record) at keptValue
    std::uint64_t keptValue;
};

struct TableCamera {
    std::uint32_t cameraType;
    std::uint32_t uniqueId;
    std::uint32_t open;
    std::uint8_t infoSupported[cvinfCount];
    std::uint32_t info[cvinfCount];
    TableParam params[kParamSlots];
};

struct CameraState {
    std::uint32_t cameraCount;
    TableCamera cameras[kMaxTableCameras];
    // One call that fails: its exported name, the key it must be called with
    // (kAnyKey: any) and the code it returns; an empty name fails nothing.
    char failCall[48];
    std::uint32_t failKey;
    Orva_Err failCode;
    std::uint32_t sends;  // settings sends so far
};

using CameraStateFn = CameraState*();
inline constexpr const char* kCameraStateExport = "FakeCamera_State";

}  // namespace orva::fakechild
