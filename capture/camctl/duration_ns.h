// A duration held as a 64-bit count of nanoseconds, as the settings pages
// show it ("999 ns", "123 us", "1.5 ms", "1.5 min") and read it back.
#pragma once

#include <cstdint>
#include <string>

namespace orva::capture {

std::string FormatDuration(std::uint64_t nanoseconds);

// Reads a number (digits and points) followed by an optional unit: "ns", "n"
// or "nsec"; none, "us", "u" or "usec" (a bare number is microseconds); "ms",
// "m" or "msec"; "s" or "sec"; "min", without regard to case and to blanks
// around the unit. Fails, leaving nanoseconds unwritten, for a leading blank,
// any other unit, a number without digits (a lone point) and a result that
// does not fit 64 bits.
bool ParseDuration(const char* text, std::uint64_t& nanoseconds);

}  // namespace orva::capture
