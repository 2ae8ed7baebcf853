// Test control of the fake child drivers: what they answer, and the calls
// they received. A test reaches a loaded fake's state through its export
// FakeChild_State.
#pragma once

#include <cstdint>
#include <type_traits>

#include "childdriver/orva_api.h"

namespace orva::fakechild {

inline constexpr std::uint32_t kMaxCameras = 100;
inline constexpr std::uint32_t kMaxCalls = 64;
inline constexpr std::uint32_t kMaxArgs = 6;
inline constexpr std::uint32_t kNameSize = 48;

// The fake's own handle of its camera i (distinct from the layer's tokens).
constexpr Orva_Handle FakeHandle(std::uint32_t camera) { return 0xC0DE0000u + camera; }

// The words the fake writes into word i (below the stamp word) of a record it reads.
constexpr std::uint32_t FakeSettingsWord(std::uint32_t i) { return 0x5E770000u + i; }

struct Camera {
    std::uint32_t cameraType;
    std::uint32_t uniqueId;
    std::uint32_t open;
};

struct Call {
    char name[kNameSize];
    std::uint32_t argCount;
    std::uint64_t args[kMaxArgs];  // each packed with Pack()
    std::uint32_t sizeSeen;        // settings size word on entry; 0 without a record
};

struct State {
    Orva_Err loadResult;
    Orva_Err listResult;
    std::uint32_t listLeavesCount;  // non-zero: the list call does not write *count
    std::uint32_t cameraCount;      // cameras the list call reports
    Camera cameras[kMaxCameras];
    Orva_Err openResult;       // a camera that is not open answers this
    Orva_Err callResult;       // every other Orva_Err call answers this
    std::uint8_t flagResult;   // the format tests answer this
    std::uint32_t sizeResult;  // Orva_CalcImageSize answers this
    std::uint32_t callCount;   // all calls so far
    Call calls[kMaxCalls];     // the newest kMaxCalls calls; call n at n % kMaxCalls
};

// An argument as the fakes record it: pointers by address, integers widened
// with their sign.
template <typename T>
std::uint64_t Pack(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
    } else if constexpr (std::is_signed_v<T>) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    } else {
        return static_cast<std::uint64_t>(value);
    }
}

using StateFn = State*();
inline constexpr const char* kStateExport = "FakeChild_State";

}  // namespace orva::fakechild
