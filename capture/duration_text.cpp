/*
 * Converts between a microsecond count and a short text with a unit. Formatting picks the largest
 * unit the value reaches; parsing lets SplitDurationText separate the number from the unit and
 * then scales by the factor found in the unit table.
 */
#include "capture/duration_text.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace orva::capture {

namespace {

struct Unit {
    std::string_view name;
    double factor;
};

// Factors are microseconds per unit and must not be 0, which ParseMicroseconds takes as "no
// match". Names must be lower case, because the unit arrives lowered.
constexpr std::array<Unit, 10> kUnits = {{
    {"", 1.0},
    {"us", 1.0},
    {"u", 1.0},
    {"usec", 1.0},
    {"ms", 1000.0},
    {"m", 1000.0},
    {"msec", 1000.0},
    {"s", 1000000.0},
    {"sec", 1000000.0},
    {"min", 60000000.0},
}};

bool IsNumberChar(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }

}  // namespace

// Keeps three significant digits, so the text can lose precision: 1500000 gives "1.5 s", 1234567
// gives "1.23 s".
std::string FormatMicroseconds(std::uint32_t value) {
    const double v = value;
    const char* format = "%.3lg us";
    double shown = v;
    if (v >= 60000000.0) {
        format = "%.3lg min";
        shown = v * 1.6666666666666667e-08;
    } else if (v >= 1000000.0) {
        format = "%.3lg s";
        shown = v * 1e-6;
    } else if (v >= 1000.0) {
        format = "%.3lg ms";
        shown = v * 0.001;
    }
    char text[32];
    std::snprintf(text, sizeof text, format, shown);
    return text;
}

bool SplitDurationText(const char* text, double& number, std::string& unit) {
    if (text == nullptr || !IsNumberChar(text[0])) return false;
    std::size_t run = 0;
    while (IsNumberChar(text[run])) ++run;
    // Handing strtod only the run of digits and points keeps it from reading an exponent: "1e3"
    // splits into 1 and the unit "e3".
    const std::string digits(text, run);
    char* end = nullptr;
    const double read = std::strtod(digits.c_str(), &end);
    if (end == digits.c_str()) return false;  // no digits: a lone point

    std::string rest;
    for (const char* c = text + run; *c != '\0'; ++c)
        rest += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    const auto first = rest.find_first_not_of(" \t\r\n\f\v");
    const auto last = rest.find_last_not_of(" \t\r\n\f\v");
    unit = first == std::string::npos ? std::string{} : rest.substr(first, last - first + 1);
    number = read;
    return true;
}

bool ParseMicroseconds(const char* text, std::uint32_t& value) {
    double read = 0.0;
    std::string trimmed;
    if (!SplitDurationText(text, read, trimmed)) return false;

    double factor = 0.0;
    for (const Unit& u : kUnits) {
        if (u.name == trimmed) factor = u.factor;
    }
    if (factor == 0.0) return false;

    // Fractions of a microsecond are cut off: "0.0015 ms" is 1.5 and gives 1. The range test must
    // precede the cast, since converting a double that does not fit is undefined.
    const double result = std::trunc(read * factor);
    if (!(result <= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))) return false;
    value = static_cast<std::uint32_t>(result);
    return true;
}

}  // namespace orva::capture
