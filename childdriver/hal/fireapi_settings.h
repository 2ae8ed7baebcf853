// The FireAPI transport's registry setting: DWORD "MaxPacketsPerRequest"
// under HKEY_LOCAL_MACHINE "SOFTWARE\Corvanta\Orva".
#pragma once

#include <cstdint>

namespace hal::fireapi {

// Packets per request when the key or the value is missing or out of range.
inline constexpr std::uint32_t kDefaultPacketsPerRequest = 100;

// Read afresh on every call. A value of 0 or above what FireAPI accepts would
// leave the requests without slots or make their buffer lengths overflow, so
// such a value counts as missing.
std::uint32_t PacketsPerRequest();

}  // namespace hal::fireapi
