// A duration held as a 32-bit count of microseconds, as a short text with a
// unit ("999 us", "1.5 s", "1.5 min") and back.
#pragma once

#include <cstdint>
#include <string>

namespace orva::capture {

// The two parts of a duration text: the number, the leading run of digits and
// points read as a number ("1.2.3" reads 1.2), and the unit behind it, in
// lower case without white space at either end. False, writing nothing, when
// the text does not begin with a digit or a point or the run holds no digit.
bool SplitDurationText(const char* text, double& number, std::string& unit);

std::string FormatMicroseconds(std::uint32_t value);

// Reads a number (digits and points) followed by an optional unit: none, "us",
// "u" or "usec" (microseconds); "ms", "m" or "msec"; "s" or "sec"; "min",
// without regard to case and blanks. Fails, leaving value unwritten, for any
// other text, for a number without digits (a lone point) and for a result
// above 4294967295 microseconds.
bool ParseMicroseconds(const char* text, std::uint32_t& value);

}  // namespace orva::capture
