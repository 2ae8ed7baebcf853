/*
 * Checks single samples of the test pattern against values worked out by hand, one table row per
 * rule.
 */
#include "sim/orvacam/scene.h"

#include <gtest/gtest.h>

namespace orva::sim::orvacam {
namespace {

TEST(Scene, SamplesFollowTheDocumentedFunction) {
    // Rows that leave out the gain pass 0 for both codes and expect an unscaled level.
    const auto params = [](std::uint32_t depth, std::uint64_t exposureNs, bool bayer = false, std::uint32_t x0 = 0,
                           std::uint32_t gain = 0, std::uint32_t gainDefault = 0) {
        SceneParams p;
        p.bitDepth = depth;
        p.exposureNs = exposureNs;
        p.bayer = bayer;
        p.x0 = x0;
        p.gainCode = gain;
        p.gainDefault = gainDefault;
        return p;
    };
    // The base level is (3x + 5y + 7f) mod 256, shifted up by depth - 8 and scaled by exposure
    // over 10 ms and gain over its default, then clipped. At 20 ms, x = 50 gives 150 * 2 = 300,
    // clipped to 255. Bayer adds 64 on odd columns and 128 on odd rows, with x0 counted into the
    // column.
    const struct {
        const char* what;
        SceneParams p;
        std::uint32_t frame, x, y;
        std::uint16_t expected;
    } cases[] = {
        {"origin", params(8, 10'000'000), 0, 0, 0, 0},
        {"3x + 5y + 7f", params(8, 10'000'000), 1, 2, 3, 28},
        {"wraps at 256", params(8, 10'000'000), 0, 100, 0, 44},
        {"12 bits shift the level", params(12, 10'000'000), 1, 2, 3, 448},
        {"twice the exposure", params(8, 20'000'000), 1, 2, 3, 56},
        {"clipped to the depth", params(8, 20'000'000), 0, 40, 0, 240},
        {"clipped to the depth", params(8, 20'000'000), 0, 50, 0, 255},
        {"bayer colour phase from the ROI origin", params(8, 10'000'000, true, 1), 0, 0, 0, 3 + 64},
        {"bayer odd row", params(8, 10'000'000, true), 0, 0, 1, 5 + 128},
        {"gain relative to the default code", params(8, 10'000'000, false, 0, 2048, 1024), 1, 2, 3, 56},
        {"16 bits", params(16, 10'000'000), 0, 85, 0, 255u << 8},
        {"16 bits clipped", params(16, 20'000'000), 0, 85, 0, 0xFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(SceneSample(c.p, c.frame, c.x, c.y), c.expected) << c.what;
}

}  // namespace
}  // namespace orva::sim::orvacam
