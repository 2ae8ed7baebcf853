#include "capture/camctl/duration_ns.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "capture/duration_text.h"

namespace orva::capture {

namespace {

struct Unit {
    std::string_view name;
    double factor;
};

constexpr std::array<Unit, 13> kUnits = {{
    {"ns", 1.0},
    {"n", 1.0},
    {"nsec", 1.0},
    {"", 1e3},
    {"us", 1e3},
    {"u", 1e3},
    {"usec", 1e3},
    {"ms", 1e6},
    {"m", 1e6},
    {"msec", 1e6},
    {"s", 1e9},
    {"sec", 1e9},
    {"min", 6e10},
}};

struct Range {
    double from;
    const char* format;
    double factor;
};

// Largest first: the first range the value reaches decides the unit.
constexpr std::array<Range, 5> kRanges = {{
    {60000000000.0, "%.3lg min", 1.6666666666666667e-11},
    {1000000000.0, "%.3lg s", 1e-9},
    {1000000.0, "%.3lg ms", 1e-6},
    {1000.0, "%.3lg us", 0.001},
    {-HUGE_VAL, "%.3lg ns", 1.0},
}};

constexpr double kTwoTo64 = 18446744073709551616.0;

}  // namespace

std::string FormatDuration(std::uint64_t nanoseconds) {
    // The count is shown as a signed value, as the pages always did.
    const double v = static_cast<double>(static_cast<std::int64_t>(nanoseconds));
    const Range* range = &kRanges.back();
    for (const Range& r : kRanges) {
        if (v >= r.from) {
            range = &r;
            break;
        }
    }
    char text[48];
    std::snprintf(text, sizeof text, range->format, v * range->factor);
    return text;
}

bool ParseDuration(const char* text, std::uint64_t& nanoseconds) {
    double number = 0.0;
    std::string unit;
    if (!SplitDurationText(text, number, unit)) return false;
    for (const Unit& u : kUnits) {
        if (u.name != unit) continue;
        const double result = number * u.factor + 0.5;
        // Truncating a value at or above 2^64 (or not finite) is undefined.
        if (!(result < kTwoTo64)) return false;
        nanoseconds = static_cast<std::uint64_t>(result);
        return true;
    }
    return false;
}

}  // namespace orva::capture
