// What the sequence and continuous modules share: the frame markers, the
// start command's class, the failure and null-argument helpers, the route
// test and the driver-status table row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "emlib/core/core_internal.h"

namespace orva::emlib::exp {

inline constexpr u32 kStartMarker = 0xACEDCEDE;
inline constexpr u32 kEndMarker = 0xFADEDEAD;
// The frame markers need both words inside one frame.
inline constexpr u32 kMinMarkedFrame = 8;
inline constexpr u8 kHostClass = 0x3F;

inline rs_bool Fail(u16 code) {
    core::SetError(code);
    return 0;
}

template <typename T>
bool Given(T* p) {
    if (p != nullptr) return true;
    core::SetError(C0_NULL_POINTER);
    return false;
}

inline bool Native(i16 hcam) { return core::Entry(hcam).driverType == 0; }
inline i16 Device(i16 hcam) { return static_cast<i16>(core::Entry(hcam).devHandle); }

// Writes the start marker into the first word and the end marker into the
// last word of each of `slots` frames of frameBytes (at least kMinMarkedFrame).
inline void MarkSlots(void* buffer, u32 slots, u32 frameBytes) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (u32 k = 0; k < slots; ++k) {
        const std::uint64_t slot = std::uint64_t{k} * frameBytes;
        std::memcpy(bytes + slot, &kStartMarker, 4);
        std::memcpy(bytes + slot + frameBytes - 4, &kEndMarker, 4);
    }
}

// One row of a driver-status table: the driver's image-data status, the
// acquisition status it gives and the error code (0: success).
struct StatusRow {
    u16 driver;
    i16 status;
    u16 code;
};
// Every status a table does not name.
inline constexpr StatusRow kOtherStatus{0, READOUT_FAILED, 81};

template <std::size_t N>
const StatusRow& FindStatus(const StatusRow (&table)[N], u16 driver) {
    for (const StatusRow& row : table)
        if (row.driver == driver) return row;
    return kOtherStatus;
}

}  // namespace orva::emlib::exp
