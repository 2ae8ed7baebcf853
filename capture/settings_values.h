// The value forms of the settings file: how a camera parameter is written and
// read back ("%u", "%i", and a 64-bit value as "%u %u", high word first).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orva::capture {

// The number a stored text gives, or nothing when it does not scan (an empty
// text never does).
std::optional<std::uint32_t> ScanUnsigned(const char* text);
std::optional<std::int32_t> ScanSigned(const char* text);
// Two unsigned numbers: first x 2^32 + second.
std::optional<std::uint64_t> ScanUnsigned64(const char* text);

std::string FormatUnsigned(std::uint32_t value);
std::string FormatSigned(std::int32_t value);
std::string FormatUnsigned64(std::uint64_t value);

}  // namespace orva::capture
