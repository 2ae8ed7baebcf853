// Six-tap resize (kind 16): the weight builders of every level, the rounding
// of the vertical combination, the drivers through the entries and the core
// against an independent computation, every level against level 0, the
// drivers without borders, and the core's work memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "childdriver/primitives/alloc_hooks.h"
#include "childdriver/primitives/prim_memory.h"
#include "childdriver/primitives/resize_core.h"
#include "childdriver/primitives/resize_sixtap_members.h"
#include "childdriver/primitives/resize_sixtap_table.h"
#include "childdriver/primitives/resize_types.h"
#include "childdriver/primitives/tests/prim_test_support.h"
#include "childdriver/primitives/tests/resize_test_support.h"

using prim_test::RunnableLevels;
using resize_test::CountingHeap;
using resize_test::Plane;

namespace {

constexpr PrimInterpolation kSixTap = PRIM_INTER_SIXTAP;

// Indexed by level, 0 to 4, in the same order as kCores, so one level number picks the matching
// table and core. The weight tests walk all five entries; the resize tests take their levels from
// RunnableLevels.
const PrimResizeKernelTable* const kTables[] = {
    &prim_resize_kernels_generic, &prim_resize_kernels_sse, &prim_resize_kernels_sse2,
    &prim_resize_kernels_sse3, &prim_resize_kernels_ssse3};
PrimResizeCoreFn* const kCores[] = {prim_resize_core_generic, prim_resize_core_sse,
                                    prim_resize_core_sse2, prim_resize_core_sse3,
                                    prim_resize_core_ssse3};

// Builds the group of six for a single fraction at one level. Tap j lies at distance |v + 2 - j|
// from the sample position, so tap 2 is the base pixel and tap 3 the one after it.
std::array<float, 6> Weights(int level, float v) {
    std::array<float, 6> w{};
    kTables[level]->sixTapWeights(&v, 1, w.data());
    return w;
}

double Lanczos3(double x) {
    auto sinc = [](double t) { return t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t); };
    return sinc(x) * sinc(x / 3.0);
}

// ---- weights ----

TEST(SixTapWeights, KernelTableHoldsLanczos3EveryHundredth) {
    // Entry k belongs to distance k / 100, so entry 137 is the kernel at 1.37. The tolerance also
    // covers whole distances, where sin of a rounded multiple of pi gives a tiny value while the
    // table holds an exact zero.
    for (int k = 0; k <= 300; ++k) {
        EXPECT_NEAR(prim_resize_sixtap_kernel_table[k], Lanczos3(k / 100.0), 1e-7) << k;
    }
    EXPECT_EQ(prim_resize_sixtap_kernel_table[0], 1.0f);
    // These zeros must be exact, not merely near: at fraction 0 the outer taps sit at distances 1,
    // 2 and 3, and any residue there would blend neighbours into a pixel that should be copied.
    // Entry 301 lies just past the kernel's reach.
    for (int k : {100, 200, 300, 301}) EXPECT_EQ(prim_resize_sixtap_kernel_table[k], 0.0f) << k;
    // The lobes' reference samples, the minimum and the outer maximum among them.
    EXPECT_EQ(prim_resize_sixtap_kernel_table[50], 0.60792708f);
    EXPECT_EQ(prim_resize_sixtap_kernel_table[137], -0.14725500f);
    EXPECT_EQ(prim_resize_sixtap_kernel_table[231], 0.03115671f);
    EXPECT_EQ(prim_resize_sixtap_kernel_table[250], 0.02431709f);
    EXPECT_EQ(
        *std::min_element(prim_resize_sixtap_kernel_table, prim_resize_sixtap_kernel_table + 302),
        prim_resize_sixtap_kernel_table[137]);
    // The search starts at distance 2.00 to keep the central lobe's 1.0 out of it; what remains is
    // the outer positive lobe, which peaks at 2.31.
    EXPECT_EQ(*std::max_element(prim_resize_sixtap_kernel_table + 200,
                                prim_resize_sixtap_kernel_table + 302),
              prim_resize_sixtap_kernel_table[231]);
}

// The groups are kernel samples divided by their sum. For v = 0.5 the distances are 2.5, 1.5, 0.5,
// 0.5, 1.5, 2.5, the raw samples add up to about 0.9943, and 0.60792708 / 0.9943 gives the listed
// 0.6114. The groups for 0.25 and 0.75 are mirror images, because v and 1 - v swap the distances
// from left to right.
TEST(SixTapWeights, ListedGroupsAtLevelZero) {
    struct Case {
        float v;
        std::array<double, 6> want;
    };
    const Case cases[] = {
        {0.5f, {0.0244565, -0.1358696, 0.6114131, 0.6114131, -0.1358696, 0.0244565}},
        {0.25f, {0.0301123, -0.1332746, 0.8927708, 0.2710105, -0.0679973, 0.0073783}},
        {0.75f, {0.0073783, -0.0679973, 0.2710105, 0.8927708, -0.1332746, 0.0301123}},
    };
    for (const Case& c : cases) {
        const std::array<float, 6> w = Weights(0, c.v);
        for (int j = 0; j < 6; ++j)
            EXPECT_NEAR(w[j], c.want[j], 1e-7) << "v " << c.v << " tap " << j;
    }
}

TEST(SixTapWeights, EdgeFractionsAtEveryLevel) {
    for (int level = 0; level < 5; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const std::array<float, 6> zero = Weights(level, 0.0f);
        // Compared exactly: a fraction of 0 has to reproduce the source sample bit for bit, which
        // the corner checks of CheckCore rely on.
        EXPECT_EQ(zero, (std::array<float, 6>{0, 0, 1, 0, 0, 0}));
        // Just below 0: tap 5 lies more than three positions away.
        const std::array<float, 6> below = Weights(level, -1e-7f);
        EXPECT_EQ(below[5], 0.0f);
        EXPECT_NEAR(below[2], 1.0f, 1e-6);
        const std::array<float, 6> half = Weights(level, 0.5f);
        // At one half, taps 0 and 5, 1 and 4, and 2 and 3 are equally far away, so each pair must
        // agree even where a level computes them in different vector lanes.
        EXPECT_NEAR(half[0], half[5], 1e-7);
        EXPECT_NEAR(half[1], half[4], 1e-7);
        EXPECT_NEAR(half[2], half[3], 1e-7);
    }
}

TEST(SixTapWeights, EveryLevelWithinBoundOfLevelZero) {
    std::vector<float> v;
    // Steps of 0.001 are ten times finer than the kernel table, so nine fractions in ten fall
    // between two entries and exercise what happens there, not only the stored samples.
    for (int i = 0; i < 1000; ++i) v.push_back(static_cast<float>(i) / 1000.0f);
    // The largest float below 1, where tap 3 takes nearly the whole weight and tap 2 nearly none.
    v.push_back(0.99999994f);
    // 1001 fractions, one more than a multiple of four, so a loop that handles four at a time is
    // left with a remainder.
    const auto n = static_cast<std::int32_t>(v.size());
    // One float more than the groups need, preset to -7, a value no weight comes near, to reveal a
    // write past the last group.
    std::vector<std::vector<float>> w(5, std::vector<float>(6 * v.size() + 1, -7.0f));
    for (int level = 0; level < 5; ++level)
        kTables[level]->sixTapWeights(v.data(), n, w[level].data());
    for (int level = 0; level < 5; ++level) {
        EXPECT_EQ(w[level].back(), -7.0f) << "wrote past the groups";
        for (std::size_t i = 0; i < v.size(); ++i) {
            const float* g = &w[level][6 * i];
            double sum = 0;
            for (int j = 0; j < 6; ++j) {
                sum += g[j];
                EXPECT_NEAR(g[j], w[0][6 * i + j], 4e-7)
                    << "level " << level << " v " << v[i] << " tap " << j;
                // Taps 1 and 4 lie at distances 1 + v and 2 - v, both inside the kernel's negative
                // lobe for v between 0 and 1; the other four fall in positive lobes. Zero is
                // allowed on either side because at v = 0 five of the six weights vanish.
                if (j == 1 || j == 4) {
                    EXPECT_LE(g[j], 0.0f);
                } else {
                    EXPECT_GE(g[j], 0.0f);
                }
            }
            EXPECT_NEAR(sum, 1.0, 1e-6);
        }
    }
    // Levels 2 to 4 run one routine.
    EXPECT_EQ(w[2], w[3]);
    // Bitwise equality is right here only because the levels share a routine; against level 0 a
    // bound of 4e-7 is the most that is asked.
    EXPECT_EQ(w[2], w[4]);
    // The named builders of levels 2 to 4 take the table.
    std::vector<float> direct(6 * v.size());
    // The comparison below runs over the length of direct, which leaves out the extra marker float
    // at the end of w[4].
    prim_resize_sixtap_weights_ssse3(v.data(), n, direct.data(), prim_resize_sixtap_kernel_table);
    EXPECT_TRUE(std::equal(direct.begin(), direct.end(), w[4].begin()));
}

TEST(SixTapWeights, CountZeroWritesNothing) {
    float v = 0.5f;
    std::array<float, 6> w{};
    w.fill(-3.0f);
    // The pointers are valid, so the count alone has to stop a builder; one that handles a first
    // group before testing the count would overwrite the -3 markers.
    for (const PrimResizeKernelTable* t : kTables) t->sixTapWeights(&v, 0, w.data());
    for (float x : w) EXPECT_EQ(x, -3.0f);
}

// ---- rounding of the vertical combination ----

// The level-0 and level-2 vertical combinations of one sample from a sum s
// (a single buffer weighted 1).
template <class T>
using CombineFn = void(T*, std::int32_t, const float*, const float*, const float*, const float*,
                       const float*, const float*, const float*);

template <class T>
T CombineOne(CombineFn<T>* fn, double s) {
    // Only the first float of the first buffer is non-zero and only the first weight is 1, so the
    // weighted sum is s itself and the result shows nothing but rounding and clamping. Four floats
    // per buffer keep a full 16-byte load inside each row.
    alignas(16) float b[6][4] = {{static_cast<float>(s)}};
    const float w[6] = {1, 0, 0, 0, 0, 0};
    T out{};
    fn(&out, 1, w, b[0], b[1], b[2], b[3], b[4], b[5]);
    return out;
}

TEST(SixTapCombine, RoundingPointsAndClamps) {
    struct Case {
        double s;
        int level0, single;  // 8u results of levels 0 and 1 and of levels 2 to 4
    };
    // The first four sums are neighbouring steps just below 0.5 that tell a double addition of
    // 0.5000001 from a single-precision one. In double, 0.49999988079 + 0.5000001 stays below 1
    // and truncates to 0. In float the constant becomes 0.50000011921, the same sum reaches
    // exactly 1.0, and the next lower one ties and rounds up to 1.0. Above, 255.5 would become 256
    // and is clamped to 255.
    const Case cases[] = {
        {0.49999991059303284, 1, 1},
        {0.49999988079071045, 0, 1},
        {0.49999985098838806, 0, 1},
        {0.49999982118606567, 0, 0},
        {254.5, 255, 255},
        {255.5, 255, 255},
        {-0.5, 0, 0},
        {-1.25, 0, 0},
        {1.0, 1, 1},
    };
    CombineFn<std::uint8_t>* const level0[] = {prim_resize_sixtap_vcomb_8u_generic,
                                               prim_resize_sixtap_vcomb_8u_sse};
    CombineFn<std::uint8_t>* const vector[] = {prim_resize_sixtap_vcomb_8u_sse2,
                                               prim_resize_sixtap_vcomb_8u_sse3,
                                               prim_resize_sixtap_vcomb_8u_ssse3};
    for (const Case& c : cases) {
        for (auto* fn : level0) EXPECT_EQ(CombineOne(fn, c.s), c.level0) << c.s;
        for (auto* fn : vector) EXPECT_EQ(CombineOne(fn, c.s), c.single) << c.s;
    }
    CombineFn<std::uint16_t>* const all16[] = {
        prim_resize_sixtap_vcomb_16u_generic, prim_resize_sixtap_vcomb_16u_sse,
        prim_resize_sixtap_vcomb_16u_sse2, prim_resize_sixtap_vcomb_16u_sse3,
        prim_resize_sixtap_vcomb_16u_ssse3};
    for (auto* fn : all16) {
        // 65534.5 reaches 65535 by rounding; the other two exceed the range and get there by
        // clamping, where a plain narrowing would wrap to a small value.
        for (double s : {65534.5, 65535.5, 70000.0}) EXPECT_EQ(CombineOne(fn, s), 65535) << s;
        EXPECT_EQ(CombineOne(fn, -3.0), 0);
    }
    CombineFn<float>* const all32[] = {
        prim_resize_sixtap_vcomb_32f_generic, prim_resize_sixtap_vcomb_32f_sse,
        prim_resize_sixtap_vcomb_32f_sse2, prim_resize_sixtap_vcomb_32f_sse3,
        prim_resize_sixtap_vcomb_32f_ssse3};
    // Float output is neither rounded nor clamped, so a negative sum and a fraction both come
    // through unchanged.
    for (auto* fn : all32) {
        EXPECT_EQ(CombineOne(fn, -3.25), -3.25f);
        EXPECT_EQ(CombineOne(fn, 300.5), 300.5f);
    }
}

// ---- independent computation ----

// Positions of one axis with corners aligned, accumulated in double.
std::vector<double> Positions(double f, std::int32_t extent, std::int32_t count) {
    return resize_test::Positions(f, extent, count, false);
}

// The level-0 six-tap result of a region of an image of `channels` samples
// per pixel, `resized` of them resized: taps kept inside the image, rows
// filtered to floats left to right in double, then combined in double.
template <class T>
std::vector<T> ExpectedSixTap(const std::vector<T>& img, std::int32_t w, std::int32_t h,
                              std::int32_t pitch, std::int32_t channels, std::int32_t resized,
                              PrimRect roi, std::int32_t outW, std::int32_t outH, double fx,
                              double fy, std::int32_t outPitch, std::vector<T> out) {
    // Positions count from the region's corner, not the image's; the region's offset is added only
    // when a tap is turned into an image column or row.
    const std::vector<double> px = Positions(fx, roi.width, outW);
    const std::vector<double> py = Positions(fy, roi.height, outH);
    // The small addition keeps an accumulated position from dropping to the pixel before it. A
    // position of 1.99999995 gives base 2 and fraction -5e-8, not base 1 and a fraction near 1.
    // Fractions just below 0 are therefore real input for the weight builders.
    auto base = [](double p) { return static_cast<std::int32_t>(std::trunc(p + 1e-7)); };
    for (std::int32_t i = 0; i < outH; ++i) {
        const std::int32_t ky = base(py[i]);
        float fyv = static_cast<float>(py[i] - ky);
        float wy[6];
        // Takes the weights from the level-0 builder, so what this computation checks
        // independently is the choice of taps, the filtering and the rounding. The weights have
        // their own tests above.
        prim_resize_sixtap_weights_generic(&fyv, 1, wy);
        for (std::int32_t jx = 0; jx < outW; ++jx) {
            const std::int32_t kx = base(px[jx]);
            float fxv = static_cast<float>(px[jx] - kx);
            float wx[6];
            prim_resize_sixtap_weights_generic(&fxv, 1, wx);
            for (std::int32_t c = 0; c < resized; ++c) {
                double sum = 0;
                for (int r = 0; r < 6; ++r) {
                    // Taps beyond the image repeat its edge row. With roi.y = 0 and ky = 0 the six
                    // rows are 0, 0, 0, 1, 2, 3. The limit is the image, not the region, so a
                    // region inside the image is filtered with real pixels from around it.
                    const std::int32_t y = std::clamp(roi.y + ky - 2 + r, 0, h - 1);
                    double row = 0;
                    for (int t = 0; t < 6; ++t) {
                        const std::int32_t x = std::clamp(roi.x + kx - 2 + t, 0, w - 1);
                        row += static_cast<double>(wx[t]) *
                               img[static_cast<std::size_t>(y) * pitch + x * channels + c];
                    }
                    // The row sum is narrowed to float before it is weighted, as if it had been
                    // stored in a float row buffer. Keeping it in double would change some last
                    // digits and break the exact match demanded of level 0.
                    sum += static_cast<double>(static_cast<float>(row)) * wy[r];
                }
                T v;
                if constexpr (sizeof(T) == 4) {
                    v = static_cast<float>(sum);
                } else {
                    const double maxValue = sizeof(T) == 1 ? 255.0 : 65535.0;
                    // Clamping comes before the conversion to an integer, so overshoot from the
                    // negative weights cannot wrap. For 8-bit samples a sum of 254.5 becomes
                    // 255.0000001 and truncates to 255; a sum of -1.25 ends at 0.
                    v = static_cast<T>(
                        static_cast<std::int32_t>(std::clamp(sum + 0.5000001, 0.0, maxValue)));
                }
                out[static_cast<std::size_t>(i) * outPitch + jx * channels + c] = v;
            }
        }
    }
    return out;
}

// One resize case: a region of a source image and the factors for x and y. The output size is not
// stored; CheckCore derives it from the region and the factors.
struct Shape {
    const char* name;
    PrimSize src;
    PrimRect roi;
    double fx, fy;
};

// Top margin 0, 1 and 2 or more, bottom limit 1 and 3, jumps of the general
// mode, repeated base rows, odd widths and regions at every edge.
const Shape kShapes[] = {
    {"8 x 8 enlarged", {8, 8}, {0, 0, 8, 8}, 2, 2},
    {"region from row and column 1", {12, 10}, {1, 1, 8, 8}, 2, 2},
    {"region from row and column 3", {16, 12}, {3, 3, 9, 7}, 1.5, 1.25},
    {"bottom limit 1: the image's last row", {12, 10}, {2, 9, 8, 1}, 1.5, 3},
    {"bottom limit 3", {12, 10}, {2, 7, 8, 3}, 1.25, 1},
    {"reduction by ten: general mode jumps", {40, 90}, {0, 0, 40, 90}, 0.3, 0.1},
    {"reduction x 0.75 y 0.6", {37, 29}, {0, 0, 37, 29}, 0.75, 0.6},
    {"odd width, x and y different", {13, 9}, {0, 0, 13, 9}, 3, 1.7},
    {"region at the right and bottom edges", {20, 16}, {11, 9, 9, 7}, 2.2, 1.9},
    {"region at the left edge, lower half", {20, 16}, {0, 8, 7, 8}, 0.8, 2.5},
    {"region at the right edge, top", {20, 16}, {14, 0, 6, 5}, 3, 3},
};

// Upper end of the random samples. For floats 1000 is a chosen range, not a limit of the type, and
// CheckCore scales its float tolerance by it.
template <class T>
T MaxSample() {
    return sizeof(T) == 1 ? 255 : sizeof(T) == 2 ? 65535 : 1000;
}

// The fixed seed makes a failure repeatable. Float images get whole numbers from 0 to 1000.
template <class T>
void Fill(std::vector<T>& v, std::uint32_t seed) {
    std::srand(seed);
    for (T& x : v) x = static_cast<T>(std::rand() % (static_cast<int>(MaxSample<T>()) + 1));
}

template <class T>
double Difference(T a, T b) {
    return std::abs(static_cast<double>(a) - static_cast<double>(b));
}

// One shape through a level's core: channels per pixel, layout, planar off.
template <class T>
void CheckCore(const Shape& s, std::int32_t channels, PrimLayout layout, bool bottomUp) {
    // The layout value doubles as the number of samples resized per pixel: 4 channels with layout
    // 3 resizes three samples and leaves the fourth alone.
    const std::int32_t resized = layout == 1 ? 1 : layout;
    // Five extra samples per row, filled with random values like the rest, make a core that
    // confuses width with pitch, or reads past a row's end, give wrong results.
    const std::int32_t pitch = s.src.width * channels + 5;
    std::vector<T> img(static_cast<std::size_t>(pitch) * s.src.height);
    Fill(img, 17);
    // The size is truncated, so 1.25 x 7 = 8.75 gives 8 rows. The small addition saves a row or
    // column when a product that should be whole comes out a hair too low.
    const std::int32_t outW = static_cast<std::int32_t>(s.fx * s.roi.width + 1e-7);
    const std::int32_t outH = static_cast<std::int32_t>(s.fy * s.roi.height + 1e-7);
    const std::int32_t outPitch = outW * channels + 3;
    const T untouched = static_cast<T>(77);
    const std::vector<T> blank(static_cast<std::size_t>(outPitch) * outH, untouched);
    const std::vector<T> want =
        ExpectedSixTap(img, s.src.width, s.src.height, pitch, channels, resized, s.roi, outW, outH,
                       s.fx, s.fy, outPitch, blank);
    // Bottom up: rows stored last to first, a negative step.
    std::vector<T> stored(img.size());
    // With bottomUp, image row y is stored at row height - 1 - y and origin points at the last
    // stored row. Stepping by a negative pitch from there visits the same image rows in the same
    // order, so one expected result serves both directions.
    for (std::int32_t y = 0; y < s.src.height; ++y) {
        const std::int32_t from = bottomUp ? s.src.height - 1 - y : y;
        std::copy_n(img.begin() + static_cast<std::ptrdiff_t>(y) * pitch, pitch,
                    stored.begin() + static_cast<std::ptrdiff_t>(from) * pitch);
    }
    const T* origin =
        stored.data() + (bottomUp ? static_cast<std::ptrdiff_t>(pitch) * (s.src.height - 1) : 0);
    // The core takes its steps in bytes, while pitch and outPitch count samples.
    const std::int32_t step = (bottomUp ? -pitch : pitch) * static_cast<std::int32_t>(sizeof(T));
    const PrimSampleType type = sizeof(T) == 1   ? PRIM_SAMPLE_8U
                                : sizeof(T) == 2 ? PRIM_SAMPLE_16U
                                                 : PRIM_SAMPLE_32F;
    for (int level : RunnableLevels()) {
        SCOPED_TRACE("level " + std::to_string(level));
        // Each level starts from a fresh blank output, so a sample one level fails to write cannot
        // be covered by what an earlier level left there.
        std::vector<T> got = blank;
        ASSERT_EQ(
            kCores[level](origin, s.src.width, s.src.height, step, s.roi.x, s.roi.y, s.roi.width,
                          s.roi.height, got.data(), outPitch * static_cast<std::int32_t>(sizeof(T)),
                          outW, outH, s.fx, s.fy, 0.0, 0.0, channels, layout, type, 0, kSixTap),
            PRIM_OK);
        double worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const auto column = static_cast<std::int32_t>(i % outPitch);
            // False for the padding at the end of a row and for channels beyond the resized ones;
            // both must still hold the 77 they started with.
            const bool written = column < outW * channels && column % channels < resized;
            if (!written) {
                ASSERT_EQ(got[i], untouched) << "sample " << i << " written";
                continue;
            }
            const double d = Difference(got[i], want[i]);
            // Level 0 must match the independent computation exactly; the other levels only have
            // to stay within the bound checked after the loop.
            if (level == 0) {
                ASSERT_EQ(got[i], want[i]) << "sample " << i;
            }
            worst = std::max(worst, d);
        }
        // Integer samples within 1; floats within a few single-precision
        // steps of the sample range (weights differ by up to 4e-7).
        EXPECT_LE(worst, sizeof(T) == 4 ? 1e-4 * MaxSample<T>() : 1.0);
        // The region's corners land on the source corners.
        const std::int32_t lastX = s.roi.x + s.roi.width - 1, lastY = s.roi.y + s.roi.height - 1;
        // Applies only where the output size was not truncated: 1.5 x 9 = 13.5 becomes 13 columns,
        // and such shapes are skipped. An axis of one output pixel cannot land on both corners and
        // is skipped too.
        if (std::abs(s.fx * s.roi.width - outW) < 1e-9 &&
            std::abs(s.fy * s.roi.height - outH) < 1e-9 && outW > 1 && outH > 1) {
            for (std::int32_t c = 0; c < resized; ++c) {
                // At a corner the fraction is 0 up to rounding and the weights shrink to a single
                // 1, so integer samples must equal the source exactly, a tighter demand than the
                // difference of 1 allowed elsewhere.
                EXPECT_LE(
                    Difference(
                        got[c],
                        img[static_cast<std::size_t>(s.roi.y) * pitch + s.roi.x * channels + c]),
                    sizeof(T) == 4 ? 1e-3 : 0.0);
                EXPECT_LE(
                    Difference(got[static_cast<std::size_t>(outH - 1) * outPitch +
                                   (outW - 1) * channels + c],
                               img[static_cast<std::size_t>(lastY) * pitch + lastX * channels + c]),
                    sizeof(T) == 4 ? 1e-3 : 0.0);
            }
        }
    }
}

template <class T>
void CheckEveryShape(std::int32_t channels, PrimLayout layout) {
    // A fatal failure inside CheckCore leaves only that call; the loops carry on with the next
    // shape, and the trace tells which combination failed.
    for (const Shape& s : kShapes) {
        for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(std::string(s.name) + (bottomUp ? " bottom up" : "") + " channels " +
                         std::to_string(channels) + " layout " + std::to_string(layout));
            CheckCore<T>(s, channels, layout, bottomUp);
        }
    }
}

TEST(SixTapResize, OneChannelAtEveryLevel) {
    CheckEveryShape<std::uint8_t>(1, 1);
    CheckEveryShape<std::uint16_t>(1, 1);
    CheckEveryShape<float>(1, 1);
}

TEST(SixTapResize, PixelOrderAtEveryLevel) {
    // Three samples, three of four (the fourth never written), four.
    CheckEveryShape<std::uint8_t>(3, 3);
    CheckEveryShape<std::uint8_t>(4, 3);
    CheckEveryShape<std::uint8_t>(4, 4);
    CheckEveryShape<std::uint16_t>(4, 3);
    CheckEveryShape<float>(3, 3);
    CheckEveryShape<float>(4, 4);
}

// Runs the same resize through the entries and straight through the core and compares the complete
// storage, so the entries may neither alter the arguments nor touch anything the core does not.
TEST(SixTapResize, PublicEntriesAtEveryLevel) {
    Plane<std::uint16_t> src(24, 18);
    src.Random(5, 65535);
    for (int level : RunnableLevels()) {
        Plane<std::uint16_t> viaEntry(48, 36);
        Plane<std::uint16_t> viaCore(48, 36);
        ASSERT_EQ(resize_test::Resize(level, src, {0, 0, 24, 18}, viaEntry, 2, 2, kSixTap),
                  PRIM_OK);
        ASSERT_EQ(
            kCores[level](src.Origin(), 24, 18, src.Step(), 0, 0, 24, 18, viaCore.Origin(),
                          viaCore.Step(), 48, 36, 2, 2, 0, 0, 1, 1, PRIM_SAMPLE_16U, 0, kSixTap),
            PRIM_OK);
        EXPECT_EQ(viaEntry.Storage(), viaCore.Storage()) << "level " << level;
    }
}

// Needs weights that add up to 1. The sum is allowed to be off by 1e-6, which at 65535 shifts the
// result by about 0.07, well under the half that would change the rounded value. Floats are not
// rounded, so they are left out.
template <class T>
void CheckFlat(std::initializer_list<T> values) {
    for (int level : RunnableLevels()) {
        for (T value : values) {
            Plane<T> src(30, 20);
            src.Fill(value);
            Plane<T> dst(40, 12, 0);
            ASSERT_EQ(resize_test::Resize(level, src, {3, 2, 20, 16}, dst, 2, 0.75, kSixTap),
                      PRIM_OK);
            for (T v : dst.Storage()) ASSERT_EQ(v, value) << "level " << level;
        }
    }
}

TEST(SixTapResize, FlatImageStaysFlat) {
    CheckFlat<std::uint8_t>({0, 1, 128, 255});
    CheckFlat<std::uint16_t>({0, 1, 40000, 65535});
}

// ---- the core never selects the drivers without borders ----

int gNoBorderCalls = 0;
// Stands in for a driver without borders, so its parameters must match that table entry's type. It
// produces no output; the count is a global because a plain function pointer carries no state.
void TrapNoBorder(const void*, void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                  const std::int32_t*, const std::int32_t*, const float*, const float*, float*,
                  float*, float*, float*, float*, float*, std::int32_t, PrimLayout) {
    ++gNoBorderCalls;
}

TEST(SixTapResize, CoreNeverSelectsTheDriversWithoutBorders) {
    // Changes a copy, leaving the shared generic table as it is for the other tests. ResizeCore
    // receives the table as an argument and so picks its drivers from this copy.
    PrimResizeKernelTable table = prim_resize_kernels_generic;
    table.sixTapNoBorder.fill(&TrapNoBorder);
    // Sized for the largest case, four floats per pixel. The steps of 64 x 16 and 128 x 16 bytes
    // fit that case, and smaller samples or fewer channels use only part of each row.
    std::vector<float> src(64 * 64 * 4, 1.0f);
    std::vector<float> dst(128 * 128 * 4);
    const void* planes[4] = {src.data(), src.data(), src.data(), src.data()};
    void* outPlanes[4] = {dst.data(), dst.data(), dst.data(), dst.data()};
    for (PrimSampleType type : {PRIM_SAMPLE_8U, PRIM_SAMPLE_16U, PRIM_SAMPLE_32F}) {
        for (auto [channels, layout] :
             {std::pair{1, 1}, std::pair{3, 3}, std::pair{4, 3}, std::pair{4, 4}}) {
            for (std::int32_t planar : {0, 1}) {
                // The region 16 x 16 at (8, 8) has room for all taps on every side, which is just
                // where a driver without borders could be used; the core must decline it there
                // too.
                for (PrimRect roi :
                     {PrimRect{0, 0, 64, 64}, PrimRect{8, 8, 16, 16}, PrimRect{2, 2, 40, 40}}) {
                    // Planar calls pass an array of plane pointers in place of the samples. The
                    // four planes share one buffer, which is harmless because the output values
                    // are not examined.
                    const void* s = planar != 0 ? static_cast<const void*>(planes) : src.data();
                    void* d = planar != 0 ? static_cast<void*>(outPlanes) : dst.data();
                    ASSERT_EQ(
                        prim::resize::ResizeCore(table, s, 64, 64, 64 * 16, roi.x, roi.y, roi.width,
                                                 roi.height, d, 128 * 16, 128, 128, 1.5, 0.7, 0, 0,
                                                 channels, layout, type, planar, kSixTap),
                        PRIM_OK);
                }
            }
        }
    }
    EXPECT_EQ(gNoBorderCalls, 0);
}

// ---- the drivers without borders on a padded image ----

// Work blocks from vectors, for calling a driver with the core's tables.
class VectorBlocks final : public prim::resize::BlockSource {
public:
    // Growing the outer vector moves the inner ones without moving their contents, so pointers
    // handed out earlier stay valid. Four spare floats also give a request for 0 elements a real
    // block.
    void* Take(std::int64_t count, int) override {
        blocks_.emplace_back(static_cast<std::size_t>(count) + 4);
        return blocks_.back().data();
    }

private:
    // Owns the blocks until the source is destroyed, so the tables taken from it must not be used
    // after that.
    std::vector<std::vector<float>> blocks_;
};

TEST(SixTapResize, DriversWithoutBordersAgreeInsideThePadding) {
    // The region leaves two rows and columns before it and three after it.
    constexpr std::int32_t kW = 30, kH = 26;
    // Six taps reach two pixels before the base and three after it. Here 4 columns and 3 rows lie
    // before the region and 6 columns and 5 rows after it, so no tap leaves the image and both
    // kinds of driver read the same pixels.
    const PrimRect roi{4, 3, 20, 18};
    std::vector<std::uint8_t> img(static_cast<std::size_t>(kW) * kH);
    Fill(img, 3);
    for (int level : RunnableLevels()) {
        for (auto [fx, fy] : {std::pair{2.0, 2.0}, std::pair{0.5, 0.4}, std::pair{1.3, 0.9}}) {
            prim::resize::ResizeShape shape;
            // The order matters: CheckShape fills the shape, TakeTables sizes its blocks from it,
            // and FillTables then computes positions and weights into those blocks using this
            // level's builder.
            ASSERT_EQ(prim::resize::CheckShape(kW, kH, kW, roi.x, roi.y, roi.width, roi.height, 64,
                                               64, 64, fx, fy, 0, 0, 1, 1, PRIM_SAMPLE_8U, 0,
                                               kSixTap, &shape),
                      PRIM_OK);
            VectorBlocks blocks;
            prim::resize::ResizeTables t;
            ASSERT_TRUE(prim::resize::TakeTables(shape, blocks, &t));
            prim::resize::FillTables(shape, t, kTables[level]->sixTapWeights);
            const std::uint8_t* start = img.data() + roi.y * kW + roi.x;
            // Both outputs start at 0, so the area beyond w x h compares equal and the whole 64 x
            // 64 block can be checked in one loop.
            std::vector<std::uint8_t> a(64 * 64, 0), b(64 * 64, 0);
            float* buf[6];
            for (int i = 0; i < 6; ++i) buf[i] = static_cast<float*>(t.buffers[i]);
            const std::int32_t w = shape.cols.count, h = shape.rows.count;
            // The bordered driver also gets the region's place and the image that remains from its
            // corner, 26 columns and 23 rows, to know where to repeat edges. The flag is true for
            // fy 2.0 and false for 0.4 and 0.9, so both settings run.
            kTables[level]->sixTap[3](start, a.data(), kW, 64, w, h, t.rowOffsets, t.colIndices,
                                      t.rowWeights, t.colWeights, buf[0], buf[1], buf[2], buf[3],
                                      buf[4], buf[5], roi.x, roi.y, kW - roi.x, kH - roi.y,
                                      fy >= 1.0, 0, 0);
            // Uses the same tables and the same six buffers, which still hold rows from the call
            // above, so this driver has to fill them again itself.
            kTables[level]->sixTapNoBorder[3](start, b.data(), kW, 64, w, h, t.rowOffsets,
                                              t.colIndices, t.rowWeights, t.colWeights, buf[0],
                                              buf[1], buf[2], buf[3], buf[4], buf[5], 0, 0);
            for (std::size_t i = 0; i < a.size(); ++i) ASSERT_LE(Difference(a[i], b[i]), 1.0) << i;
        }
    }
}

// ---- work memory ----

TEST(SixTapResize, EveryAllocationFailureFreesWhatWasTaken) {
    // Positions (2), fractions (2), weights (2), six row buffers: twelve requests.
    constexpr int kRequests = 12;
    Plane<std::uint8_t> src(12, 10);
    src.Random(9, 100);
    prim::ScopedAllocHooks hooks(resize_test::kCountingHooks);
    for (int level : RunnableLevels()) {
        for (int failAt = 0; failAt <= kRequests; ++failAt) {
            SCOPED_TRACE("level " + std::to_string(level) + " failing request " +
                         std::to_string(failAt));
            // The counters are reset for each run. Requests count from 1, so failAt = 0 refuses
            // none and gives the successful run that confirms the total of twelve.
            CountingHeap::requests = CountingHeap::live = 0;
            CountingHeap::failAt = failAt;
            Plane<std::uint8_t> dst(24, 20);
            dst.Fill(0xAB);
            const PrimStatus status =
                resize_test::Resize(level, src, {0, 0, 12, 10}, dst, 2, 2, kSixTap);
            // Holds after success as well as failure: the work memory is released before the call
            // returns.
            EXPECT_EQ(CountingHeap::live, 0);
            if (failAt == 0) {
                EXPECT_EQ(status, PRIM_OK);
                EXPECT_EQ(CountingHeap::requests, kRequests);
            } else {
                EXPECT_EQ(status, PRIM_ERR_NO_MEMORY);
                // The first refusal ends the attempt without another request. The output is still
                // 0xAB afterwards, which shows that all memory is obtained before the first pixel
                // is written.
                EXPECT_EQ(CountingHeap::requests, failAt);
                for (std::uint8_t v : dst.Storage()) ASSERT_EQ(v, 0xAB);
            }
        }
    }
}

// Answers requests above 2^28 bytes with a tiny block, so that huge tables seem to be granted
// without the machine having that memory. Such a block cannot be filled, so the caller must give
// up before writing to it.
void* SmallForHuge(std::size_t n) {
    return std::malloc(n > (std::size_t{1} << 28) ? kPrimBlockOverhead + 64 : n);
}
const PrimAllocHooks kSmallForHugeHooks{&SmallForHuge, &std::calloc, &std::realloc, &std::free};

TEST(SixTapResize, WeightTableBeyond32BitsIsNoMemory) {
    // 6 x 400,000,000 column weights do not fit 32 bits.
    std::vector<std::uint8_t> src(64, 1);
    std::vector<std::uint8_t> dst(64, 0xAB);
    prim::ScopedAllocHooks hooks(kSmallForHugeHooks);
    // The sizes agree with the factors, 8 x 5e7 = 400,000,000 and 8 x 0.125 = 1, so the shape
    // itself is accepted. The weights would take 2,400,000,000 x 4 = 9.6e9 bytes, more than 32
    // bits can express, and the core must report that before it fills a table or touches the
    // 64-byte output.
    EXPECT_EQ(prim_resize_core_generic(src.data(), 8, 8, 8, 0, 0, 8, 8, dst.data(), 64, 400000000,
                                       1, 5e7, 0.125, 0, 0, 1, 1, PRIM_SAMPLE_8U, 0, kSixTap),
              PRIM_ERR_NO_MEMORY);
    for (std::uint8_t v : dst) EXPECT_EQ(v, 0xAB);
}

TEST(SixTapResize, FactorsNotFiniteAndPositiveAreRefused) {
    std::vector<std::uint8_t> src(64, 1), dst(256, 0);
    // NaN needs its own case because every ordering comparison with it is false, so a check for f
    // <= 0 alone would let it through. HUGE_VAL is infinity and passes a check for positive
    // values.
    for (double f : {0.0, -1.0, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_EQ(prim_resize_core_generic(src.data(), 8, 8, 8, 0, 0, 8, 8, dst.data(), 16, 16, 16,
                                           f, 2, 0, 0, 1, 1, PRIM_SAMPLE_8U, 0, kSixTap),
                  PRIM_ERR_FACTOR);
        // The same bad factor on y, with a valid 2 on x, shows that each axis is checked and not
        // just the first.
        EXPECT_EQ(prim_resize_core_generic(src.data(), 8, 8, 8, 0, 0, 8, 8, dst.data(), 16, 16, 16,
                                           2, f, 0, 0, 1, 1, PRIM_SAMPLE_8U, 0, kSixTap),
                  PRIM_ERR_FACTOR);
    }
}

}  // namespace
