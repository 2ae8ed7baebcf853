/*
 * Converts camera parameters to and from decimal text; scans that come up short return nothing, so
 * no partial value gets through.
 */
#include "capture/settings_values.h"

#include <cstdio>

namespace orva::capture {

std::optional<std::uint32_t> ScanUnsigned(const char* text) {
    unsigned value = 0;
    // Text after the number is ignored: "12abc" gives 12.
    if (text == nullptr || text[0] == '\0' || std::sscanf(text, "%u", &value) != 1)
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> ScanSigned(const char* text) {
    int value = 0;
    // "%i" also takes prefixes: "0x10" gives 16 and "010" gives 8.
    if (text == nullptr || text[0] == '\0' || std::sscanf(text, "%i", &value) != 1)
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> ScanUnsigned64(const char* text) {
    unsigned high = 0, low = 0;
    if (text == nullptr || text[0] == '\0' || std::sscanf(text, "%u %u", &high, &low) != 2)
        return std::nullopt;
    // "1 5" gives 4294967296 + 5 = 4294967301; a lone "1" is rejected above.
    return (std::uint64_t{high} << 32) | low;
}

std::string FormatUnsigned(std::uint32_t value) { return std::to_string(value); }

std::string FormatSigned(std::int32_t value) { return std::to_string(value); }

std::string FormatUnsigned64(std::uint64_t value) {
    return std::to_string(static_cast<std::uint32_t>(value >> 32)) + " " +
           std::to_string(static_cast<std::uint32_t>(value));
}

}  // namespace orva::capture
