// Helpers shared by the parameter calls and the sparse and range tables.
#pragma once

#include <cstdint>
#include <memory>

#include "childdriver/api/api_checks.h"
#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/orva_api.h"

namespace CV {

// The FireWire camera behind a camera object, or null for any other kind.
inline CorvantaFWCamera* FwCameraOf(const std::shared_ptr<CvCamera>& camera) {
    return dynamic_cast<CorvantaFWCamera*>(camera.get());
}

// Microseconds to nanoseconds, widened so no product overflows.
inline std::uint64_t MicrosToNanos(std::uint32_t us) { return std::uint64_t{us} * 1000u; }

// Nanoseconds to microseconds, truncated; never 0 and at most 0xFFFFFFFF.
inline std::uint32_t NanosToMicros(std::uint64_t ns) {
    const std::uint64_t us = ns / 1000u;
    if (us == 0) return 1;
    if (us >= 0xFFFFFFFFu) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(us);
}

// The 64-bit word of key in a settings record (low word first).
inline std::uint64_t Word64(const Orva_Settings& s, Orva_Param64 key) {
    const std::uint32_t at = Orva_Settings64Word + 2 * key;
    return std::uint64_t{s.data[at]} | (std::uint64_t{s.data[at + 1]} << 32);
}
inline void SetWord64(Orva_Settings& s, Orva_Param64 key, std::uint64_t value) {
    const std::uint32_t at = Orva_Settings64Word + 2 * key;
    s.data[at] = static_cast<std::uint32_t>(value);
    s.data[at + 1] = static_cast<std::uint32_t>(value >> 32);
}

// The readout-speed code of a frequency in MHz; false for a frequency
// without one.
bool ReadoutSpeedCode(float mhz, std::uint32_t& code);
// The frequency in MHz of a readout-speed code; false for a code without one.
bool ReadoutSpeedMHz(std::uint32_t code, float& mhz);

// 0 when value is in the key's sparse list; else 2 or the listing's failure.
Orva_Err CheckSparseTableEntry(Orva_Settings* settings, Orva_Param key, std::uint32_t value);
// 0 when the key's minimum <= value <= maximum; else 2 or the limit's failure.
Orva_Err CheckRangeTableEntry(Orva_Settings* settings, Orva_Param key, std::uint32_t value);

}  // namespace CV
