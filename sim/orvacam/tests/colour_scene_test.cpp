// The colour scene's samples against values worked out by hand from its
// definition (colour_scene.h).
#include "sim/orvacam/colour_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace orva::sim::orvacam {
namespace {

// The 2 x 2 cell of each Bayer phase 5-8, row by row.
constexpr const char* kCells[] = {"RGGB", "GRBG", "GBRG", "BGGR"};

TEST(ColourScene, BayerPhaseFollowsTheRoiOriginFromEachSensorPattern) {
    // Rows: sensor pattern 5-8; columns: origin (0,0), (1,0), (0,1), (1,1).
    constexpr std::uint8_t kExpected[4][4] = {{5, 6, 7, 8}, {6, 5, 8, 7}, {7, 8, 5, 6}, {8, 7, 6, 5}};
    // Bit 0 of origin moves the column and bit 1 the row. The bases 10 and 20 are even and leave
    // the phase alone. Pattern 6 (GRBG) moved down one row begins with its BG row, which makes it
    // pattern 8.
    for (std::uint8_t sensor = 5; sensor <= 8; ++sensor)
        for (std::uint32_t origin = 0; origin < 4; ++origin)
            EXPECT_EQ(BayerPatternAt(sensor, 10 + (origin & 1), 20 + (origin >> 1)), kExpected[sensor - 5][origin])
                << "sensor pattern " << int(sensor) << " origin " << origin;

    const char names[] = {'R', 'G', 'B'};
    // Four rows and columns cover the cell twice each way, so the repetition is checked too.
    for (std::uint8_t pattern = 5; pattern <= 8; ++pattern)
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x)
                EXPECT_EQ(names[BayerChannel(pattern, x, y)], kCells[pattern - 5][2 * (y & 1) + (x & 1)])
                    << "pattern " << int(pattern) << " at " << x << ", " << y;
}

// The defaults are the reference point: at 10 ms and gain 1.0, a reflectance r gives r x 256 at 8
// bits before filters, offset and noise. The expected values below are multiples of that.
ColourFrame Frame(Sensing sensing, std::uint8_t pattern = 5, std::uint32_t depth = 8,
                  std::uint64_t exposureNs = 10'000'000, double gain = 1.0) {
    ColourFrame f;
    f.sensing = sensing;
    f.pattern = pattern;
    f.bitDepth = depth;
    f.exposureNs = exposureNs;
    f.gain = gain;
    // The bars and the gradient are spread over this width; a uniform scene looks the same at any
    // X.
    f.sceneWidth = 100;
    return f;
}

TEST(ColourScene, SamplesScaleWithExposureGainAndSensitivityAndClip) {
    const SceneConfig grey = UniformScene({0.5, 0.5, 0.5});
    const SceneConfig quarter = UniformScene({0.25, 0.25, 0.25});
    const SceneConfig tinted = UniformScene({0.25, 0.5, 0.75});
    // Grey 0.625 through filters of 0.7, 1.0, 0.55: 112, 160, 88 at 8 bits.
    const SceneConfig unequal = UniformScene({0.625, 0.625, 0.625}, {0.7, 1.0, 0.55});
    // The offset is a fraction of full scale added after exposure and gain: 0.1 x 256 = 25.6, so
    // grey becomes 153.6, rounded to 154, and no light at all gives 26.
    SceneConfig offset = grey;
    offset.offset = 0.1;
    SceneConfig dim = tinted;
    dim.monoSensitivity = 0.5;
    using S = Sensing;
    // Results are cut to the largest value of the depth: 0.25 at four times the light is 256,
    // stored as 255. A binned mosaic sample averages one red, two green and one blue filter: 0.625
    // x (0.7 + 1.0 + 1.0 + 0.55) / 4 x 256 = 130.
    const struct {
        const char* what;
        // A reference to one of the scenes above, which therefore have to outlive the table.
        const SceneConfig& scene;
        ColourFrame frame;
        std::uint32_t x, y;
        std::uint16_t expected;
    } cases[] = {
        {"grey at the reference exposure", grey, Frame(S::Luminance), 0, 0, 128},
        {"monochrome sees luminance", tinted, Frame(S::Luminance), 0, 0, 116},  // 0.299 x 64 + 0.587 x 128 + 0.114 x 192
        {"monochrome sensitivity", dim, Frame(S::Luminance), 0, 0, 58},
        {"twice the exposure", quarter, Frame(S::Luminance, 5, 8, 20'000'000), 0, 0, 128},
        {"half the exposure", quarter, Frame(S::Luminance, 5, 8, 5'000'000), 0, 0, 32},
        {"twice the gain", quarter, Frame(S::Luminance, 5, 8, 10'000'000, 2.0), 0, 0, 128},
        {"exposure and gain", quarter, Frame(S::Luminance, 5, 8, 20'000'000, 2.0), 0, 0, 255},
        {"12 bits", quarter, Frame(S::Luminance, 5, 12), 0, 0, 1024},
        {"12 bits clipped", grey, Frame(S::Luminance, 5, 12, 40'000'000), 0, 0, 4095},
        {"16 bits clipped", grey, Frame(S::Luminance, 5, 16, 20'000'000), 0, 0, 65535},
        {"red filter", unequal, Frame(S::Mosaic, 5), 0, 0, 112},
        {"green filter", unequal, Frame(S::Mosaic, 5), 1, 0, 160},
        {"blue filter", unequal, Frame(S::Mosaic, 5), 1, 1, 88},
        {"red of phase 8", unequal, Frame(S::Mosaic, 8), 1, 1, 112},
        {"12-bit blue", unequal, Frame(S::Mosaic, 5, 12), 1, 1, 1408},
        {"binned cells mix the four filters", unequal, Frame(S::BinnedMosaic), 0, 0, 130},
        {"wheel blue filter", unequal, Frame(S::WheelFilter, kPatternBlue), 0, 0, 88},
        {"wheel green filter", unequal, Frame(S::WheelFilter, kPatternGreen), 0, 0, 160},
        {"offset after the gain", offset, Frame(S::Luminance), 0, 0, 154},  // 25.6 + 128
        {"offset without light", offset, Frame(S::Luminance, 5, 8, 0), 0, 0, 26},
    };
    for (const auto& c : cases) {
        const ColourRenderer r(c.scene, c.frame);
        EXPECT_EQ(r.Sample(c.x, c.y, c.x, c.y), c.expected) << c.what;
    }
}

TEST(ColourScene, BarsAndGradientAcrossTheSceneWidth) {
    SceneConfig bars = UniformScene({0.5, 0.25, 0.75});
    bars.kind = SceneKind::ColourBars;
    // White, yellow, cyan, green, magenta, red, blue, black: which channels are on.
    constexpr const char* kOn[] = {"RGB", "RG", "GB", "G", "RB", "R", "B", ""};
    const char names[] = {'R', 'G', 'B'};
    const std::uint8_t wheel[] = {kPatternRed, kPatternGreen, kPatternBlue};
    for (int c = 0; c < 3; ++c) {
        const ColourRenderer r(bars, Frame(Sensing::WheelFilter, wheel[c]));  // scene width 100
        // The bar is X x 8 / 100 in integers, so bars are 12 or 13 pixels wide: X = 12 is still in
        // bar 0, and X = 13 gives 104 / 100, bar 1.
        for (std::uint32_t X = 0; X < 100; ++X) {
            const bool on = std::string(kOn[X * 8 / 100]).find(names[c]) != std::string::npos;
            // The reflectances are exact quarters, so the products 128, 64 and 192 need no
            // rounding.
            EXPECT_EQ(r.Sample(X, 0, X, 0), on ? bars.reflectance[c] * 256 : 0) << names[c] << " at " << X;
        }
        // The formula would give bar 12 here, so the index has to stop at the last bar, which is
        // black.
        EXPECT_EQ(r.Sample(150, 0, 0, 0), 0) << "beyond the scene: the last bar";
    }

    SceneConfig ramp = UniformScene({1, 1, 1});
    ramp.kind = SceneKind::Gradient;
    ColourFrame f = Frame(Sensing::Luminance, 5, 12);
    // Five pixels put the steps at X / 4 of full scale: 0, 1024, 2048 and 3072. The last would be
    // 4096 and is cut to 4095.
    f.sceneWidth = 5;
    const ColourRenderer r(ramp, f);
    const std::uint16_t expected[] = {0, 1024, 2048, 3072, 4095};
    for (std::uint32_t X = 0; X < 5; ++X) EXPECT_EQ(r.Sample(X, 3, X, 3), expected[X]) << X;
}

TEST(ColourScene, NoiseIsSeededBoundedAndOffByDefault) {
    SceneConfig noisy = UniformScene({0.5, 0.5, 0.5});
    // Builds a new renderer for each call, so equal results mean that the noise comes from the
    // seed and frame number and not from state left by earlier samples.
    const auto samples = [](const SceneConfig& s, std::uint32_t frame) {
        ColourFrame f = Frame(Sensing::Luminance);
        f.frame = frame;
        const ColourRenderer r(s, f);
        std::vector<std::uint16_t> v;
        for (std::uint32_t y = 0; y < 16; ++y)
            for (std::uint32_t x = 0; x < 16; ++x) v.push_back(r.Sample(x, y, x, y));
        return v;
    };
    const auto quiet = samples(noisy, 0);
    // A set with the single value 128 shows that without noise the 256 samples are identical.
    EXPECT_EQ(std::set<std::uint16_t>(quiet.begin(), quiet.end()), std::set<std::uint16_t>{128});

    noisy.noise = 0.05;  // +-12.8 counts at 8 bits
    noisy.noiseSeed = 7;
    const auto first = samples(noisy, 3);
    EXPECT_EQ(samples(noisy, 3), first) << "the same seed and frame";
    EXPECT_NE(samples(noisy, 4), first) << "another frame";
    SceneConfig other = noisy;
    other.noiseSeed = 8;
    EXPECT_NE(samples(other, 3), first) << "another seed";
    double sum = 0;
    for (std::uint16_t v : first) {
        // The bound of 12.8 counts rounds to 13 at most.
        EXPECT_GE(v, 128 - 13);
        EXPECT_LE(v, 128 + 13);
        sum += v;
    }
    // The mean shows that the noise lies on both sides of the level, and the count of distinct
    // values that it really varies.
    EXPECT_NEAR(sum / first.size(), 128, 2.0);
    EXPECT_GT(std::set<std::uint16_t>(first.begin(), first.end()).size(), 10u);
}

}  // namespace
}  // namespace orva::sim::orvacam
