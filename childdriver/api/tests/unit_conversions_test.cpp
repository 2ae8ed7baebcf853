// The unit conversions the settings and parameter calls share: exposure
// times between nanoseconds and microseconds, and readout-speed codes.
#include <gtest/gtest.h>

#include "childdriver/api/api_params.h"

namespace CV::testing {
namespace {

TEST(UnitConversions, NanosecondsGiveWholeMicrosecondsNeverZeroAndSaturate) {
    const struct {
        std::uint64_t ns;
        std::uint32_t us;
    } cases[] = {
        {0, 1},
        {999, 1},
        {1000, 1},
        {1999, 1},
        {2'000'000, 2000},
        {0xFFFFFFFEull * 1000 + 999, 0xFFFFFFFEu},
        {0xFFFFFFFFull * 1000, 0xFFFFFFFFu},
        {~0ull, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) EXPECT_EQ(NanosToMicros(c.ns), c.us) << c.ns;

    EXPECT_EQ(MicrosToNanos(1), 1000u);
    EXPECT_EQ(MicrosToNanos(0xFFFFFFFFu), 0xFFFFFFFFull * 1000);  // no 32-bit wrap
}

TEST(UnitConversions, ReadoutSpeedCodesAndFrequenciesMapBothWays) {
    const struct {
        float mhz;
        std::uint32_t code;
    } pairs[] = {{20.0f, 0}, {10.0f, 1}, {5.0f, 2}, {2.5f, 3}, {40.0f, 7}, {30.0f, 8}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.code);
        std::uint32_t code = 0xFFFF;
        ASSERT_TRUE(ReadoutSpeedCode(p.mhz, code));
        EXPECT_EQ(code, p.code);
        float mhz = -1;
        ASSERT_TRUE(ReadoutSpeedMHz(p.code, mhz));
        EXPECT_EQ(mhz, p.mhz);
    }

    // Frequencies without a code, compared exactly; codes without a frequency.
    for (const float mhz : {0.0f, 1.0f, 25.0f, 20.001f, 2.49f}) {
        std::uint32_t code = 0xFFFF;
        EXPECT_FALSE(ReadoutSpeedCode(mhz, code)) << mhz;
        EXPECT_EQ(code, 0xFFFFu);
    }
    for (const std::uint32_t code : {4u, 5u, 6u, 9u, 0xFFFFFFFFu}) {
        float mhz = -1;
        EXPECT_FALSE(ReadoutSpeedMHz(code, mhz)) << code;
        EXPECT_EQ(mhz, -1.0f);
    }
}

}  // namespace
}  // namespace CV::testing
