/*
 * Runs tables of cases through the two conversions between microsecond counts and duration text.
 * Formatting and parsing are checked apart, with no round trip, since formatted text is rounded:
 * 4294967295 prints as 71.6 min, which the parser refuses as too large.
 */
#include "capture/duration_text.h"

#include <gtest/gtest.h>

namespace {

using namespace orva::capture;

TEST(DurationText, Format) {
    struct Case {
        std::uint32_t value;
        const char* text;
    } cases[] = {
        {999, "999 us"},       {1000, "1 ms"},          {1500000, "1.5 s"},
        {90000000, "1.5 min"}, {0, "0 us"},             {4294967295u, "71.6 min"},
        {123456, "123 ms"},    {59999999, "60 s"},
    };
    // 59999999 gives "60 s" and not "1 min": the value stays in seconds although it rounds up to
    // 60.
    for (const Case& c : cases) EXPECT_EQ(FormatMicroseconds(c.value), c.text) << c.value;
}

TEST(DurationText, Parse) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
    } cases[] = {
        {"2.5 s", true, 2500000},
        {"10", true, 10},
        {"3 M", true, 3000},
        {"1 min", true, 60000000},
        {"7usec", true, 7},
        {"4 u", true, 4},
        {"2 MSEC ", true, 2000},
        {"1.9", true, 1},
        {"s5", false, 0},
        {"5 h", false, 0},
        {"", false, 0},
        {".", false, 0},            // a lone point is no number
        {". s", false, 0},
        {"71.6 min", false, 0},     // 4296000000 us
        {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},   // past the 32-bit count
        {"72 min", false, 0},
    };
    for (const Case& c : cases) {
        // No case parses to 77, so finding it afterwards shows that refused text left the output
        // untouched.
        std::uint32_t value = 77;
        const bool ok = ParseMicroseconds(c.text, value);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 77u) << c.text;
    }
    std::uint32_t value = 0;
    EXPECT_FALSE(ParseMicroseconds(nullptr, value));
}

}  // namespace
