// Typed duration and number texts, as the settings pages and the value-entry
// dialog read them: the nanosecond and microsecond durations, and the whole
// numbers shown back with thousands separators.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "capture/camctl/duration_ns.h"
#include "capture/duration_text.h"
#include "capture/frames/value_field.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::uint64_t ns = 0;
    if (orva::capture::ParseDuration(text.c_str(), ns)) (void)orva::capture::FormatDuration(ns);
    std::uint32_t us = 0;
    if (orva::capture::ParseMicroseconds(text.c_str(), us))
        (void)orva::capture::FormatMicroseconds(us);
    if (size >= sizeof(double)) {
        double value = 0.0;
        std::memcpy(&value, data, sizeof value);
        (void)orva::capture::FormatWholeNumber(value);
    }
    return 0;
}
