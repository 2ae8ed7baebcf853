/*
 * Pins the two exposure conversions at their edges: zero, the truncation steps, the upper limit
 * and a product too wide for 32 bits.
 */
#include "childdriver/fwcamera/time_units.h"

#include <gtest/gtest.h>

namespace CV {
namespace {

TEST(TimeUnits, NanosecondsToMicroseconds) {
    struct Case {
        std::uint64_t ns;
        std::uint32_t us;
    };
    // The rows around 0xFFFFFFFF * 1000 sit on both sides of saturation: one nanosecond less still
    // truncates to 0xFFFFFFFE.
    const Case cases[] = {
        {0, 1},
        {999, 1},
        {1000, 1},
        {1999, 1},
        {2000, 2},
        {16384000, 16384},
        {0xFFFFFFFEull * 1000, 0xFFFFFFFEu},
        {0xFFFFFFFFull * 1000 - 1, 0xFFFFFFFEu},
        {0xFFFFFFFFull * 1000, 0xFFFFFFFFu},
        {5000000000000000ull, 0xFFFFFFFFu},
        {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(NanosecondsToMicroseconds(c.ns), c.us) << c.ns;
}

TEST(TimeUnits, MicrosecondsToNanosecondsIsA64BitProduct) {
    EXPECT_EQ(MicrosecondsToNanoseconds(0), 0u);
    EXPECT_EQ(MicrosecondsToNanoseconds(10), 10000u);
    EXPECT_EQ(MicrosecondsToNanoseconds(0xFFFFFFFFu), 4294967295000ull);
}

}  // namespace
}  // namespace CV
