// The display row kernels of every instruction-set level against plain
// references, over widths around the vector blocks, both directions and
// random and identity tables; and the levels stage's fast paths (grey
// lookups, the straight rule of 16-bit samples) through the pipeline, against
// the level tables, for every rotation and mirror.
#include "capture/display/pixel_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "capture/display/display_pipeline.h"
#include "capture/display/tests/memory_source.h"

namespace orva::capture::testing {
namespace {

using pixels::PixelKernels;

// Widths of one pixel, odd ones, and ones just below, at and above whole
// vector blocks, up to a camera row.
constexpr std::uint32_t kWidths[] = {1, 2, 7, 15, 16, 17, 31, 32, 33, 63, 64, 65, 97, 129, 1392};

// Pairs a set of kernels with the name that failure messages show for it.
struct Level {
    const char* name;
    const PixelKernels* kernels;
};

// The wider sets are added only when the processor reports support, since executing an instruction
// it lacks would end the program. On a processor with neither, the tests run the baseline alone.
std::vector<Level> Levels() {
    std::vector<Level> levels = {{"baseline", &pixels::BaselinePixelKernels()}};
    if (pixels::ProcessorHasAvx2()) levels.push_back({"avx2", &pixels::Avx2PixelKernels()});
    if (pixels::ProcessorHasAvx512()) levels.push_back({"avx512", &pixels::Avx512PixelKernels()});
    return levels;
}

// Values run from 0 to top inclusive and repeat for a given seed, so a failure can be reproduced.
// top must fit T and stay below 0xFFFFFFFF, where top + 1 would wrap to 0 and the remainder would
// divide by zero.
template <typename T>
std::vector<T> Random(std::size_t n, std::uint32_t top, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<T> v(n);
    for (T& x : v) x = static_cast<T>(rng() % (top + 1));
    return v;
}

// Repeats one grey value in the three low bytes and leaves the top byte zero: 0x40 becomes
// 0x404040. g must not exceed 255, or its bits would run into the next byte.
std::uint32_t Grey(std::uint32_t g) { return g | g << 8 | g << 16; }

// Gives the destination index of source sample i. In a reversed row of 7, sample 0 lands at 6 and
// sample 6 at 0. i must be below n, as the subtraction is unsigned.
std::uint32_t At(std::uint32_t i, std::uint32_t n, bool reversed) {
    return reversed ? n - 1 - i : i;
}

// Runs check(kernels, width, reversed, identity) for every level, width,
// direction and table kind (a random table, or none).
template <typename Check>
void ForEachRow(Check check) {
    // Each level gets 60 runs: 15 widths, two directions and two table kinds. A failed ASSERT
    // inside check leaves only that call, so the remaining combinations still run.
    for (const Level& level : Levels())
        for (const std::uint32_t n : kWidths)
            for (const bool reversed : {false, true})
                for (const bool identity : {false, true}) {
                    SCOPED_TRACE(::testing::Message()
                                 << level.name << " width " << n << " reversed " << reversed
                                 << " identity " << identity);
                    check(*level.kernels, n, reversed, identity);
                }
}

TEST(PixelKernels, Lut8MatchesTheReference) {
    const auto table = Random<std::uint8_t>(256, 255, 3);
    ForEachRow([&](const PixelKernels& kernels, std::uint32_t n, bool reversed, bool identity) {
        const auto src = Random<std::uint8_t>(n, 255, n);
        // One guard byte past the row: the kernel writes none of it.
        std::vector<std::uint8_t> dst(n + 1, 0xA5);
        // A null table asks for the identity, so the row must come out as a plain copy, reversed
        // if requested.
        kernels.lut8(src.data(), dst.data(), n, identity ? nullptr : table.data(), reversed);
        for (std::uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(dst[At(i, n, reversed)], identity ? src[i] : table[src[i]]) << i;
        EXPECT_EQ(dst[n], 0xA5);
    });
}

// Each source byte goes through the table, if there is one, and is then spread over the three
// colour bytes of a 32-bit pixel. The guard is a whole pixel here, and its nonzero top byte sets
// it apart from any correct output.
TEST(PixelKernels, Grey8ToBgrxMatchesTheReference) {
    const auto table = Random<std::uint8_t>(256, 255, 5);
    ForEachRow([&](const PixelKernels& kernels, std::uint32_t n, bool reversed, bool identity) {
        const auto src = Random<std::uint8_t>(n, 255, n + 1);
        std::vector<std::uint32_t> dst(n + 1, 0xA5A5A5A5u);
        kernels.grey8ToBgrx(src.data(), dst.data(), n, identity ? nullptr : table.data(), reversed);
        for (std::uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(dst[At(i, n, reversed)], Grey(identity ? src[i] : table[src[i]])) << i;
        EXPECT_EQ(dst[n], 0xA5A5A5A5u);
    });
}

TEST(PixelKernels, Lut16ToBgrxMatchesTheReference) {
    // The table has an entry for every 16-bit sample, so no source value needs clamping. Its
    // entries are random 24-bit values, not greys, so a kernel that copied one byte into all three
    // would fail.
    const auto table = Random<std::uint32_t>(65536, 0xFFFFFF, 7);
    // This kernel is tested without an identity case, so the loops are written out instead of
    // using ForEachRow. An ASSERT that fails here ends the whole test.
    for (const Level& level : Levels())
        for (const std::uint32_t n : kWidths)
            for (const bool reversed : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << level.name << " width " << n << " reversed " << reversed);
                const auto src = Random<std::uint16_t>(n, 65535, n + 2);
                std::vector<std::uint32_t> dst(n + 1, 0xA5A5A5A5u);
                level.kernels->lut16ToBgrx(src.data(), dst.data(), n, table.data(), reversed);
                for (std::uint32_t i = 0; i < n; ++i)
                    ASSERT_EQ(dst[At(i, n, reversed)], table[src[i]]) << i;
                EXPECT_EQ(dst[n], 0xA5A5A5A5u);
            }
}

TEST(PixelKernels, Linear16ToBgrxMatchesTheRuleAndTheBaseline) {
    // The rule's single-precision steps, for maps that clamp at the top,
    // below black and at an output maximum under 255.
    const pixels::LinearMap maps[] = {
        {4095, 0, 255.0f / 4095.0f, 255},
        {2048, 100, 128.0f / 1900.0f, 128},
        {65535, 40000, 255.0f / 3.0f, 255},
    };
    // With the second map, sample 50 gives -50 * 0.0674 + 0.5, about -2.9, and becomes 0. Sample
    // 1150 gives about 71.2 and becomes 71. Sample 5000 is first cut to 2048, gives about 131.7
    // and is then held at 128.
    const auto rule = [](std::uint32_t v, const pixels::LinearMap& m) {
        const std::uint32_t c = v < m.top ? v : m.top;
        // Single precision holds whole numbers exactly up to 16777216, so adding 8388608 to a
        // 16-bit value loses nothing and the difference is exactly c - low. Rounding can enter
        // only with the slope and the half.
        const float f =
            (static_cast<float>(c) + 8388608.0f - (8388608.0f + static_cast<float>(m.low))) *
                m.slope +
            0.5f;
        // The cast cuts toward zero, so the half added before it rounds positive results to the
        // nearest whole number.
        const auto g = static_cast<std::int32_t>(f);
        return Grey(g < 0 ? 0u : g > m.maxOut ? m.maxOut : static_cast<std::uint32_t>(g));
    };
    for (const Level& level : Levels())
        for (const auto& m : maps)
            for (const std::uint32_t n : kWidths)
                for (const bool reversed : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << level.name << " top " << m.top << " width "
                                                      << n << " reversed " << reversed);
                    const auto src = Random<std::uint16_t>(n, 65535, n + 3);
                    std::vector<std::uint32_t> dst(n + 1, 0xA5A5A5A5u);
                    level.kernels->linear16ToBgrx(src.data(), dst.data(), n, m, reversed);
                    for (std::uint32_t i = 0; i < n; ++i)
                        ASSERT_EQ(dst[At(i, n, reversed)], rule(src[i], m)) << i;
                    EXPECT_EQ(dst[n], 0xA5A5A5A5u);
                }
}

// Output i must be source sample i * step. For width 7 and step 4 the source has 25 bytes and the
// last one kept is at index 24, so a kernel that loads a full block there would read past the
// buffer. The widths must be at least 1, as n - 1 is unsigned.
TEST(PixelKernels, KeepEvery8MatchesTheReference) {
    for (const Level& level : Levels())
        for (const std::uint32_t step : {2u, 4u, 8u})
            for (const std::uint32_t n : kWidths) {
                SCOPED_TRACE(::testing::Message()
                             << level.name << " step " << step << " width " << n);
                // The source ends right after the last sample kept.
                const auto src = Random<std::uint8_t>(std::size_t{n - 1} * step + 1, 255, n + step);
                std::vector<std::uint8_t> dst(n + 1, 0xA5);
                level.kernels->keepEvery8(src.data(), dst.data(), n, step);
                for (std::uint32_t i = 0; i < n; ++i)
                    ASSERT_EQ(dst[i], src[std::size_t{i} * step]) << i;
                EXPECT_EQ(dst[n], 0xA5);
            }
}

// The levels stage's output for mono frames wide enough for the vector
// blocks, against the stage's own tables read sample by sample.
TEST(PixelKernels, LevelsStageFastPathsMatchTheTables) {
    struct Case {
        std::string name;
        std::uint32_t format;
        std::uint16_t depth;
        bool depth8;
        LevelChannel channel;
    };
    const LevelChannel plain{};
    const Case cases[] = {
        {"12-bit, default levels (the straight rule)", cvfmtMono16, 12, true, plain},
        {"12-bit, black, white and white value",
         cvfmtMono16,
         12,
         true,
         {0x1000, 0xC000, 0x9000, 1000, 1000}},
        {"12-bit with a gamma curve (lookups)",
         cvfmtMono16,
         12,
         true,
         {0, 0xFFFF, 0xFFFF, 1800, 1000}},
        {"16-bit, default levels", cvfmtMono16, 16, true, plain},
        {"8-bit to BGRX, default levels", cvfmtMono8, 8, true, plain},
        {"8-bit to BGRX with a gamma curve",
         cvfmtMono8,
         8,
         true,
         {0x0800, 0xF000, 0xFFFF, 450, 1000}},
        {"8-bit with a gamma curve", cvfmtMono8, 8, false, {0, 0xFFFF, 0xFFFF, 1800, 1000}},
    };
    // 77 pixels leave 13 over after blocks of 16, 32 or 64, so both the block loop and the
    // remainder are exercised. With three rows, a rotation swaps the outer two and keeps the
    // middle one in place.
    constexpr std::uint32_t kW = 77, kH = 3;
    for (const Case& c : cases)
        for (const bool rotate : {false, true})
            for (const bool mirror : {false, true}) {
                SCOPED_TRACE(c.name + " rotate " + std::to_string(rotate) + " mirror " +
                             std::to_string(mirror));
                MemorySource source;
                const std::uint32_t top = (1u << c.depth) - 1;
                // Samples over the whole range, some above the bit depth.
                source.Fill(c.format, kW, kH, c.depth, [&](auto x, auto y, auto) {
                    // At 12 bits the modulus is 4295. Pixel (0, 1) gets 4099, which is above the
                    // largest 12-bit value, 4095.
                    return (x * 977 + y * 4099) % (c.format == cvfmtMono8 ? 256 : top + 200);
                });
                CDisplayPipeline pipeline(&source);
                pipeline.headerMode = 0;
                pipeline.SetDisplayDepth8(c.depth8);
                DisplayParams p;
                pipeline.GetParams(&p);
                // Every channel gets the same levels, so the result does not depend on which
                // channel's table a mono frame uses.
                p.levels.channel.fill(c.channel);
                p.levels.rotate180 = rotate;
                p.levels.mirror = mirror;
                pipeline.SetParams(&p);
                Orva_Frame out{};
                pipeline.Refresh();
                ASSERT_TRUE(pipeline.GetNewestFrame(&out, nullptr));
                // The table is fetched after Refresh, so that it reflects the parameters just set.
                // The test shows that the fast paths agree with this table, not that the table
                // itself is right.
                const LevelTable& t = pipeline.Levels().Table(1);
                const bool bgrx = out.format == cvfmtBgrx32;
                // The mirror reverses rows of BGRX output from mono input.
                const bool mirrored = mirror && bgrx;
                for (std::uint32_t oy = 0; oy < kH; ++oy)
                    for (std::uint32_t ox = 0; ox < kW; ++ox) {
                        const std::uint32_t sy = rotate ? kH - 1 - oy : oy;
                        // Rotation and mirror each reverse the columns, so together they cancel.
                        // Output pixel (5, 0) comes from source (71, 2) when only rotated, and
                        // from (5, 2) when a BGRX row is mirrored as well.
                        const std::uint32_t sx = rotate != mirrored ? kW - 1 - ox : ox;
                        // The raw sample is the index, even when it lies above the bit depth, so
                        // the table needs entries for such values too.
                        const std::uint32_t want = t.data8[source.At(sx, sy)];
                        const std::uint64_t i = std::uint64_t{oy} * kW + ox;
                        if (bgrx) {
                            ASSERT_EQ(static_cast<const std::uint32_t*>(out.pBuffer)[i], Grey(want))
                                << ox << "," << oy;
                        } else {
                            ASSERT_EQ(static_cast<const std::uint8_t*>(out.pBuffer)[i], want)
                                << ox << "," << oy;
                        }
                    }
                // The frame is released only after the comparison, because out.pBuffer is read
                // until then.
                pipeline.ReleaseFrame();
            }
}

}  // namespace
}  // namespace orva::capture::testing
