// Area-averaging reduction (kind 8) at the vector levels: every level (and
// level 4 with and without its AVX2 kernels) against level 0 over sweeps of
// sizes, regions, factors and layouts; the single-precision results the
// vector levels give in the fractional classes, against the worked examples
// and a model of their one-channel column pass written out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "childdriver/primitives/prim_types.h"
#include "childdriver/primitives/resize_super.h"
#include "childdriver/primitives/tests/prim_test_support.h"

using prim_test::ForcedVariant;
using prim_test::LevelVariant;
using prim_test::LevelVariants;

namespace {

constexpr double kThird = 0.3333333432674408;  // 1/3 in single precision, widened
constexpr std::uint32_t kMarker = 0xAB;        // destination samples not written

PrimSuperCoreFn* const kCores[] = {prim_resize_super_core_generic, prim_resize_super_core_sse,
                                   prim_resize_super_core_sse2, prim_resize_super_core_sse3,
                                   prim_resize_super_core_ssse3};

struct Layout {
    const char* name;
    std::int32_t layout;
    std::int32_t channels;
};
constexpr Layout kLayouts[] = {
    {"c1", 1, 1}, {"c4", 4, 4}, {"three of 3", 3, 3}, {"three of 4", 2, 4}, {"three of 5", 2, 5}};

struct Request {
    std::int32_t width, height;  // source image
    PrimRect roi;
    double fx, fy;
};

template <class T>
constexpr PrimSampleType kType = std::is_same_v<T, float> ? PRIM_SAMPLE_32F
                                 : sizeof(T) == 1         ? PRIM_SAMPLE_8U
                                                          : PRIM_SAMPLE_16U;

// A random sample: integers of the type's range, or floats in [0, 1000) with
// two decimals.
template <class T>
T RandomSample(std::mt19937& rng) {
    if constexpr (std::is_same_v<T, float>) {
        return static_cast<float>(rng() % 100000) / 100.0f;
    } else {
        return static_cast<T>(rng());
    }
}

// The destination of one reduction at `level` of a random image; samples not
// written keep kMarker. The destination is as large as the region.
template <class T>
std::vector<T> Reduce(int level, const Request& r, const Layout& l, std::uint32_t seed) {
    const std::int32_t rowSamples = r.width * l.channels + 3;
    std::vector<T> src(static_cast<std::size_t>(rowSamples) * r.height);
    std::mt19937 rng(seed);
    for (T& v : src) v = RandomSample<T>(rng);
    const std::int32_t dstRow = r.roi.width * l.channels + 1;
    std::vector<T> dst(static_cast<std::size_t>(dstRow) * r.roi.height, static_cast<T>(kMarker));
    const PrimStatus s = kCores[level](src.data(), r.width, r.height,
                                       rowSamples * static_cast<std::int32_t>(sizeof(T)), r.roi.x,
                                       r.roi.y, r.roi.width, r.roi.height, dst.data(),
                                       dstRow * static_cast<std::int32_t>(sizeof(T)), r.roi.width,
                                       r.roi.height, r.fx, r.fy, l.channels, l.layout, kType<T>, 0);
    EXPECT_EQ(s, PRIM_OK);
    return dst;
}

std::string Describe(const Request& r, const Layout& l) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + " roi " +
           std::to_string(r.roi.x) + "," + std::to_string(r.roi.y) + " " +
           std::to_string(r.roi.width) + "x" + std::to_string(r.roi.height) + " factors " +
           std::to_string(r.fx) + " x " + std::to_string(r.fy) + " " + l.name;
}

// Every variant's samples against level 0's: equal, or within `tolerance`
// (integers: in units; floats: relative to the larger magnitude, at least 1).
// Returns the number of samples that differ at the vector levels.
template <class T>
int CompareWithLevel0(const Request& r, std::uint32_t seed, double tolerance) {
    int differing = 0;
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(Describe(r, l));
        const std::vector<T> want = Reduce<T>(0, r, l, seed);
        for (const LevelVariant& v : LevelVariants()) {
            if (v.level == 0) continue;
            SCOPED_TRACE(v.Name());
            ForcedVariant forced(v);
            const std::vector<T> got = Reduce<T>(v.level, r, l, seed);
            for (std::size_t i = 0; i < want.size(); ++i) {
                const double a = got[i], b = want[i];
                double bound = tolerance;
                if constexpr (std::is_same_v<T, float>) {
                    bound *= std::max({std::fabs(a), std::fabs(b), 1.0});
                }
                differing += a != b;
                if (std::fabs(a - b) > bound) {
                    ADD_FAILURE() << "sample " << i << ": " << a << ", level 0 " << b;
                    return differing;
                }
            }
        }
    }
    return differing;
}

// Whole ratios on both axes: every level writes level 0's bytes. Widths
// cover the column sums' blocks of 8 and 16 and their tails, the AVX2 2 x 2
// steps of 32 (8u) and 8 (16u) columns and their tails, and groups of 7 or
// more columns.
const Request kWhole[] = {
    {16, 12, {0, 0, 16, 12}, 0.5, 0.5},
    {141, 9, {3, 1, 135, 7}, 0.5, 0.5},
    {70, 70, {0, 0, 70, 70}, 0.5, 0.5},
    {17, 13, {1, 2, 16, 10}, 0.25, 0.5},
    {31, 29, {3, 1, 27, 27}, 1.0 / 3.0, kThird},
    {40, 9, {0, 0, 40, 9}, 0.125, 1.0 / 3.0},
    {61, 20, {0, 0, 61, 20}, 1.0 / 7.0, 1.0 / 3.0},
    {64, 64, {0, 0, 64, 64}, 1.0 / 16.0, 1.0 / 16.0},
    {9, 9, {0, 0, 9, 9}, 1.0, 1.0},
    {11, 5, {0, 0, 11, 5}, 1.0, 0.5},
};

TEST(SuperLevels, WholeRatiosGiveLevel0Bytes) {
    std::uint32_t seed = 1;
    for (const Request& r : kWhole) {
        CompareWithLevel0<std::uint8_t>(r, seed++, 0);
        CompareWithLevel0<std::uint16_t>(r, seed++, 0);
    }
}

// Fractional classes: within one of level 0. The factors give runs below,
// at and above the 11 columns of the blocked run sums (0.09, 1/11.5, 0.03),
// partial rows and columns of every kind, and thirds whose remainders the
// 1e-7 guard drops.
const Request kFractional[] = {
    {20, 20, {0, 0, 20, 20}, 0.4, 0.5},
    {20, 21, {0, 1, 20, 20}, 0.5, 0.4},
    {33, 27, {2, 2, 30, 25}, 0.4, 0.4},
    {41, 37, {0, 0, 41, 37}, 0.75, 0.3},
    {30, 30, {0, 0, 30, 30}, kThird, kThird},
    {50, 40, {0, 0, 50, 40}, 0.37, 0.61},
    {120, 8, {0, 0, 120, 8}, 0.09, 1.0},
    {120, 12, {0, 0, 120, 12}, 1.0 / 11.5, 0.4},
    {100, 9, {0, 0, 100, 9}, 1.0 / 10.5, 0.7},
    {300, 6, {5, 0, 290, 6}, 0.03, 0.5},
    {10, 10, {0, 0, 10, 10}, 0.7, 0.7},
    {11, 11, {0, 0, 11, 11}, 0.7, 0.7},
    // The last pixel's final partial column falls one past the region.
    {10, 9, {0, 0, 10, 9}, 0.5 - 8e-9, 0.5 - 8e-9},
};

TEST(SuperLevels, FractionalRatiosWithinOneOfLevel0) {
    std::uint32_t seed = 100;
    for (const Request& r : kFractional) {
        CompareWithLevel0<std::uint8_t>(r, seed++, 1);
        CompareWithLevel0<std::uint16_t>(r, seed++, 1);
    }
}

// The vector levels' own arithmetic shows on random data: with xFactor 0.3
// or 0.7 some means lie on a half, and the single-precision sums put some of
// them on the other side.
TEST(SuperLevels, SinglePrecisionSumsDifferFromLevel0Somewhere) {
    for (const double f : {0.3, 0.7}) {
        SCOPED_TRACE(f);
        const Request r{400, 4, {0, 0, 400, 4}, f, 1.0};
        EXPECT_GT(CompareWithLevel0<std::uint8_t>(r, 7, 1), 0);
    }
}

// ---- worked examples ----

struct Example {
    const char* name;
    std::vector<std::uint8_t> samples;
    std::int32_t width, height;
    double fx, fy;
    std::vector<std::uint8_t> level0, vector;
};

TEST(SuperLevels, WorkedExamples) {
    const Example cases[] = {
        // 138 + single(220 / 3) lies halfway between two floats and rounds to
        // the even one: 0.75 * 211.33334350585938 + 0.5 = 159.0000076.
        {"138 220 across", {138, 220}, 2, 1, 0.75, 1.0, {158}, {159}},
        {"138 220 down", {138, 220}, 1, 2, 1.0, 0.75, {158}, {159}},
        // Pixel 1's single-precision sum is 40.666664123535156 (mean 30.5).
        {"83 5 56 across", {83, 5, 56}, 3, 1, 0.75, 1.0, {63, 31}, {63, 30}},
        {"83 5 56 down", {83, 5, 56}, 1, 3, 1.0, 0.75, {63, 31}, {63, 30}},
        {"1.75 rounds up", {1, 2, 2, 2}, 2, 2, 0.5, 0.5, {2}, {2}},
        {"1.5 rounds half up", {1, 1, 2, 2}, 2, 2, 0.5, 0.5, {2}, {2}},
    };
    for (const Example& c : cases) {
        SCOPED_TRACE(c.name);
        for (const LevelVariant& v : LevelVariants()) {
            SCOPED_TRACE(v.Name());
            ForcedVariant forced(v);
            std::vector<std::uint8_t> dst(8, kMarker);
            ASSERT_EQ(
                kCores[v.level](c.samples.data(), c.width, c.height, c.width, 0, 0, c.width,
                                c.height, dst.data(), 4, 4, 2, c.fx, c.fy, 1, 1, PRIM_SAMPLE_8U, 0),
                PRIM_OK);
            const std::vector<std::uint8_t>& want = v.level == 0 ? c.level0 : c.vector;
            const bool row = c.height == 1;
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(dst[row ? i : 4 * i], want[i]) << i;
            }
        }
    }
}

TEST(SuperLevels, TwoSixteenBitSamplesRoundHalfUp) {
    const std::uint16_t src[] = {1, 2};
    for (const LevelVariant& v : LevelVariants()) {
        SCOPED_TRACE(v.Name());
        ForcedVariant forced(v);
        std::uint16_t dst[2] = {7, 7};
        ASSERT_EQ(kCores[v.level](src, 2, 1, 4, 0, 0, 2, 1, dst, 4, 1, 1, 0.5, 1.0, 1, 1,
                                  PRIM_SAMPLE_16U, 0),
                  PRIM_OK);
        EXPECT_EQ(dst[0], 2);
        EXPECT_EQ(dst[1], 7);
    }
}

// ---- the one-channel kernels of the vector levels, written out ----

// A run of n accumulators from index i added to s in single precision; a run
// of 11 or more: singly up to an index that is a multiple of 4, blocks of 8
// into lanes L (starting as (s, 0, 0, 0)) and M, C = L + M folded as
// (C0 + C2) + (C1 + C3), or at level 4 (C0 + C1) + (C2 + C3), then singly.
float ModelRun(const std::vector<float>& a, std::size_t i, std::size_t n, float s,
               bool neighbours) {
    if (n < 11) {
        for (std::size_t k = 0; k < n; ++k) s += a[i + k];
        return s;
    }
    std::size_t k = 0;
    for (; (i + k) % 4 != 0; ++k) s += a[i + k];
    float lanes[2][4] = {{s, 0, 0, 0}, {0, 0, 0, 0}};
    for (; k + 8 <= n; k += 8) {
        for (int j = 0; j < 4; ++j) {
            lanes[0][j] += a[i + k + j];
            lanes[1][j] += a[i + k + 4 + j];
        }
    }
    float c[4];
    for (int j = 0; j < 4; ++j) c[j] = lanes[0][j] + lanes[1][j];
    s = neighbours ? (c[0] + c[1]) + (c[2] + c[3]) : (c[0] + c[2]) + (c[1] + c[3]);
    for (; k < n; ++k) s += a[i + k];
    return s;
}

// The values of one row of accumulators: blocks of whole x ratios summed from
// 0; otherwise pixel 0 sums columns 0 .. gx-1 and adds single(fx * A[gx]),
// each later pixel starts at single(v * A[P]) (v = 1 - t > 1e-7), adds its e
// whole columns and then single(t * A[P]) for its new carry t > 1e-7.
// With `blocked`, whole blocks go through the run sum too.
std::vector<float> ModelColumns(const std::vector<float>& a, double ratio, std::int32_t width,
                                bool neighbours, bool blocked = false) {
    const double gx = std::floor(ratio);
    const auto whole = static_cast<std::size_t>(gx);
    std::vector<float> v;
    if (ratio == gx) {
        for (std::int32_t n = 0; n < width; ++n) {
            float s = 0.0f;
            if (blocked) {
                s = ModelRun(a, n * whole, whole, 0.0f, neighbours);
            } else {
                for (std::size_t c = n * whole; c < (n + 1) * whole; ++c) s += a[c];
            }
            v.push_back(s);
        }
        return v;
    }
    auto product = [&](double w, std::size_t c) {
        return c < a.size() ? static_cast<float>(w * static_cast<double>(a[c])) : 0.0f;
    };
    v.push_back(ModelRun(a, 0, whole, 0.0f, neighbours) + product(ratio - gx, whole));
    double t = ratio - gx;
    std::size_t p = whole;
    for (std::int32_t n = 1; n < width; ++n) {
        const double lead = 1.0 - t;
        const double e = std::floor((ratio - lead) + 1e-7);
        t = (ratio - lead) - e;
        float s = lead > 1e-7 ? product(lead, p) : 0.0f;
        const std::size_t end = std::min(p + 1 + static_cast<std::size_t>(e), a.size());
        if (end > p + 1) s = ModelRun(a, p + 1, end - p - 1, s, neighbours);
        p += static_cast<std::size_t>(e) + 1;
        if (t > 1e-7) s += product(t, p);
        v.push_back(s);
    }
    return v;
}

// The source rows of each destination row as level 0 takes them, handed to
// add(row, weight, whole): whole ratios gy rows; fractional ones the
// carried part of the previous row, whole rows, and the leading part of the
// next, parts of at most 1e-7 dropped.
class ModelRowWalk {
public:
    explicit ModelRowWalk(double ratio) : ratio_(ratio), gy_(std::floor(ratio)), o_(ratio - gy_) {}

    template <class Add>
    void Next(std::int32_t y, Add add) {
        if (ratio_ == gy_ || y == 0) {
            for (std::int64_t i = 0; i < gy_; ++i) add(r_ + i, 1.0, true);
            r_ += static_cast<std::int64_t>(gy_);
            if (ratio_ != gy_) add(r_, o_, false);
        } else {
            const double t = 1.0 - o_;
            const double n = std::floor((ratio_ - t) + 1e-7);
            o_ = (ratio_ - t) - n;
            if (t > 1e-7) add(r_, t, false);
            ++r_;
            for (std::int64_t i = 0; i < n; ++i) add(r_ + i, 1.0, true);
            r_ += static_cast<std::int64_t>(n);
            if (o_ > 1e-7) add(r_, o_, false);
        }
    }
    std::int64_t Cursor() const { return r_; }

private:
    double ratio_, gy_, o_;
    std::int64_t r_ = 0;
};

// A one-channel reduction in the fractional classes: rows added whole as
// single(A + s) and weighted as single(A + single(w * s)), the rows and
// weights of each destination row as level 0 takes them, then the columns,
// then scale * V + 0.5 truncated and clamped.
template <class T>
std::vector<T> ModelOneChannel(const std::vector<T>& img, std::int32_t w, std::int32_t h, double fx,
                               double fy, std::int32_t dw, std::int32_t dh, bool neighbours) {
    ModelRowWalk rows(1.0 / fy);
    std::vector<T> out;
    for (std::int32_t y = 0; y < dh; ++y) {
        std::vector<float> a(w, 0.0f);
        auto add = [&](std::int64_t row, double weight, bool whole) {
            if (row >= h) return;
            for (std::int32_t c = 0; c < w; ++c) {
                const T s = img[row * w + c];
                a[c] += whole ? static_cast<float>(s) : static_cast<float>(weight * s);
            }
        };
        rows.Next(y, add);
        const double max = sizeof(T) == 1 ? 255.0 : 65535.0;
        for (const float v : ModelColumns(a, 1.0 / fx, dw, neighbours)) {
            const double x = v * (fx * fy) + 0.5;
            out.push_back(static_cast<T>(x >= max ? max : static_cast<std::uint32_t>(x)));
        }
    }
    return out;
}

template <class T>
void CheckOneChannelModel(double fx, double fy, std::int32_t w, std::int32_t h,
                          std::uint32_t seed) {
    std::vector<T> img(static_cast<std::size_t>(w) * h);
    std::mt19937 rng(seed);
    for (T& v : img) v = static_cast<T>(rng());
    const auto dw = static_cast<std::int32_t>(fx * w + 1e-7);
    const auto dh = static_cast<std::int32_t>(fy * h + 1e-7);
    const auto bytes = static_cast<std::int32_t>(sizeof(T));
    for (const LevelVariant& v : LevelVariants()) {
        if (v.level == 0) continue;
        SCOPED_TRACE(v.Name());
        ForcedVariant forced(v);
        std::vector<T> dst(static_cast<std::size_t>(w) * h, static_cast<T>(kMarker));
        ASSERT_EQ(kCores[v.level](img.data(), w, h, w * bytes, 0, 0, w, h, dst.data(), w * bytes, w,
                                  h, fx, fy, 1, 1, kType<T>, 0),
                  PRIM_OK);
        const std::vector<T> want =
            ModelOneChannel(img, w, h, fx, fy, dw, dh, v.level == PRIM_CPU_SSSE3);
        for (std::int32_t y = 0; y < dh; ++y) {
            for (std::int32_t x = 0; x < dw; ++x) {
                ASSERT_EQ(dst[y * w + x], want[y * dw + x]) << x << "," << y;
            }
            ASSERT_EQ(dst[y * w + dw], static_cast<T>(kMarker));
        }
    }
}

// Long runs (0.09, 1/11.5, 0.03, 0.061: runs of 11 to 33 columns) on 16-bit
// samples with weighted rows give sums whose fold order shows in the results.
TEST(SuperLevels, OneChannelKernelsFollowTheirSinglePrecisionArithmetic) {
    const struct {
        double fx, fy;
    } factors[] = {{0.4, 1.0},        {0.3, 1.0},   {0.75, 0.75}, {0.09, 0.7}, {0.09, 1.0},
                   {1.0 / 11.5, 0.3}, {0.03, 0.45}, {0.061, 0.7}, {0.5, 0.3},  {0.25, 0.61}};
    std::uint32_t seed = 1;
    for (const auto& f : factors) {
        SCOPED_TRACE(std::to_string(f.fx) + " x " + std::to_string(f.fy));
        for (int trial = 0; trial < 6; ++trial) {
            CheckOneChannelModel<std::uint8_t>(f.fx, f.fy, 120 + trial, 7, seed++);
            CheckOneChannelModel<std::uint16_t>(f.fx, f.fy, 120 + trial, 7, seed++);
        }
    }
}

// ---- float samples ----

TEST(SuperLevels, FloatSamplesWithinSinglePrecisionRoundingOfLevel0) {
    std::uint32_t seed = 300;
    for (const Request& r : kWhole) CompareWithLevel0<float>(r, seed++, 1e-5);
    for (const Request& r : kFractional) CompareWithLevel0<float>(r, seed++, 1e-5);
}

// The one-channel float kernels of the vector levels, written out: whole rows
// add single(A + s); a weighted row of W = srcWidthUsed entries takes the
// packed form single(A + single(s * single(w))) on its first 8 * floor(W / 8)
// entries when W >= 11, single(A + single(w * s)) elsewhere; whole ratios sum
// their rows in single precision from 0, but at levels 2 to 4 the columns
// behind the last block of 16 in double precision, rounded once; the columns
// as the integer kernels, with whole blocks through the run sum too; the
// scaling single(V * single(scale)) on whole groups of 8 from the row's first
// 16-byte boundary when the row holds 11 or more values at an address that
// is a multiple of 4, single(V * scale) elsewhere.
struct FloatModelLevel {
    bool neighbours;
    bool doubleTail;
};

std::vector<float> ModelFloatOneChannel(const std::vector<float>& img, std::int32_t w,
                                        std::int32_t h, double fx, double fy, std::int32_t dw,
                                        std::int32_t dh, FloatModelLevel level,
                                        const std::vector<std::uintptr_t>& rowAddress) {
    const double xr = 1.0 / fx, yr = 1.0 / fy;
    const double span = (dw + 1.0) * xr;
    const std::int32_t used = span + 1.0 >= w ? w : static_cast<std::int32_t>(std::trunc(span)) + 1;
    const double gy = std::floor(yr);
    const bool whole = yr == gy && xr == std::floor(xr);
    const double scale = fx * fy;
    std::vector<float> out;
    ModelRowWalk rows(yr);
    for (std::int32_t y = 0; y < dh; ++y) {
        std::vector<float> a(used, 0.0f);
        auto add = [&](std::int64_t row, double weight, bool wholeRow) {
            if (row >= h) return;
            const std::int32_t packed = used >= 11 ? used / 8 * 8 : 0;
            for (std::int32_t c = 0; c < used; ++c) {
                const float s = img[row * w + c];
                if (wholeRow) {
                    a[c] += s;
                } else {
                    a[c] += c < packed ? s * static_cast<float>(weight)
                                       : static_cast<float>(weight * s);
                }
            }
        };
        rows.Next(y, add);
        if (whole && level.doubleTail) {
            for (std::int32_t c = used - used % 16; c < used; ++c) {
                double sum = 0.0;
                for (std::int64_t row = rows.Cursor() - static_cast<std::int64_t>(gy);
                     row < rows.Cursor(); ++row) {
                    if (row < h) sum += img[row * w + c];
                }
                a[c] = static_cast<float>(sum);
            }
        }
        const std::vector<float> v = ModelColumns(a, xr, dw, level.neighbours, whole);
        const std::uintptr_t address = rowAddress[y];
        std::int32_t i = 0;
        auto scalar = [&] { out.push_back(static_cast<float>(v[i] * scale)); };
        if (dw >= 11 && address % 4 == 0) {
            const auto lead = static_cast<std::int32_t>((16 - address % 16) % 16 / 4);
            for (; i < lead; ++i) scalar();
            for (; i + 8 <= dw; i += 8) {
                for (std::int32_t j = i; j < i + 8; ++j)
                    out.push_back(v[j] * static_cast<float>(scale));
            }
        }
        for (; i < dw; ++i) scalar();
    }
    return out;
}

// The destination at `offset` floats past a 16-byte boundary, rows
// `dstStep` bytes apart: the packed scaling starts at a row's first 16-byte
// boundary, so the alignment of each row decides which values it takes.
void CheckFloatOneChannelModel(double fx, double fy, std::int32_t w, std::int32_t h,
                               std::uint32_t seed, std::int32_t offset, std::int32_t dstStep) {
    std::vector<float> img(static_cast<std::size_t>(w) * h);
    std::mt19937 rng(seed);
    for (float& v : img) v = RandomSample<float>(rng);
    const auto dw = static_cast<std::int32_t>(fx * w + 1e-7);
    const auto dh = static_cast<std::int32_t>(fy * h + 1e-7);
    std::vector<float> storage(static_cast<std::size_t>(dstStep / 4) * h + 8);
    const auto base = (reinterpret_cast<std::uintptr_t>(storage.data()) + 15) & ~std::uintptr_t{15};
    auto* dst = reinterpret_cast<float*>(base) + offset;
    std::vector<std::uintptr_t> rows;
    for (std::int32_t y = 0; y < dh; ++y) rows.push_back((offset * 4 + y * dstStep) % 16);
    for (const LevelVariant& v : LevelVariants()) {
        if (v.level == 0) continue;
        SCOPED_TRACE(v.Name());
        ForcedVariant forced(v);
        ASSERT_EQ(kCores[v.level](img.data(), w, h, w * 4, 0, 0, w, h, dst, dstStep, w, h, fx, fy,
                                  1, 1, PRIM_SAMPLE_32F, 0),
                  PRIM_OK);
        const FloatModelLevel level{v.level == PRIM_CPU_SSSE3, v.level >= PRIM_CPU_SSE2};
        const std::vector<float> want =
            ModelFloatOneChannel(img, w, h, fx, fy, dw, dh, level, rows);
        for (std::int32_t y = 0; y < dh; ++y) {
            const float* row = reinterpret_cast<const float*>(
                reinterpret_cast<const std::uint8_t*>(dst) + std::int64_t{y} * dstStep);
            for (std::int32_t x = 0; x < dw; ++x) {
                ASSERT_EQ(row[x], want[y * dw + x]) << x << "," << y;
            }
        }
    }
}

TEST(SuperLevels, OneChannelFloatKernelsFollowTheirSinglePrecisionArithmetic) {
    const struct {
        double fx, fy;
    } factors[] = {
        {0.5, 0.5},   {1.0 / 12, 1.0 / 3.0}, {1.0 / 3.0, 1.0 / 3.0}, {0.4, 1.0},   {0.3, 0.3},
        {0.75, 0.75}, {0.09, 0.7},           {1.0 / 11.5, 0.3},      {0.03, 0.45}, {0.5, 0.6},
        {1.0, 0.25}};
    std::uint32_t seed = 500;
    for (const auto& f : factors) {
        SCOPED_TRACE(std::to_string(f.fx) + " x " + std::to_string(f.fy));
        for (std::int32_t offset = 0; offset < 4; ++offset) {
            SCOPED_TRACE("offset " + std::to_string(offset));
            CheckFloatOneChannelModel(f.fx, f.fy, 150 + offset, 9, seed++, offset, 640);
            CheckFloatOneChannelModel(f.fx, f.fy, 150 + offset, 9, seed++, offset, 644);
        }
    }
}

// Float images in buffers that end exactly at the region, with the size rule
// raising the last row or column (AddressSanitizer sees any read past them),
// in every layout.
TEST(SuperLevels, FloatKernelsReadNothingPastTheRegion) {
    const struct {
        const char* name;
        std::int32_t width, height;
        double fx, fy;
    } cases[] = {
        {"last row reaches one past", 19, 10, 0.5, 0.5 - 8e-9},
        {"last column reaches one past", 20, 9, 0.5 - 8e-9, 0.5},
        {"footprint larger than the region", 4, 4, 0.15, 0.15},
        {"whole ratios", 37, 9, 1.0 / 3.0, 1.0 / 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Layout& l : kLayouts) {
            SCOPED_TRACE(l.name);
            for (const LevelVariant& v : LevelVariants()) {
                SCOPED_TRACE(v.Name());
                ForcedVariant forced(v);
                std::vector<float> src(static_cast<std::size_t>(c.width) * l.channels * c.height,
                                       1.0f);
                std::vector<float> dst(static_cast<std::size_t>(c.width) * l.channels * c.height,
                                       -1.0f);
                ASSERT_EQ(kCores[v.level](src.data(), c.width, c.height, c.width * l.channels * 4,
                                          0, 0, c.width, c.height, dst.data(),
                                          c.width * l.channels * 4, c.width, c.height, c.fx, c.fy,
                                          l.channels, l.layout, PRIM_SAMPLE_32F, 0),
                          PRIM_OK);
                EXPECT_GT(dst[0], 0.0f);
            }
        }
    }
}

// The worked examples of the float kernels.
TEST(SuperLevels, FloatWorkedExamples) {
    static constexpr float kTiny = 0x1p-24f;
    static constexpr float kMax = std::numeric_limits<float>::max();
    const struct {
        const char* name;
        std::vector<float> src;
        std::int32_t width, height;
        double fx, fy;
        std::int32_t offset;  // destination floats past a 16-byte boundary
        std::vector<std::pair<std::int32_t, float>> level0, level1, levels2to4;  // column, value
    } cases[] = {
        // 1 + 2^-24 + 2^-24 is 1 in single precision, 1 + 2^-23 in double.
        {"three columns 1, 2^-24, 2^-24",
         {1.0f, kTiny, kTiny},
         3,
         1,
         1.0 / 3.0,
         1.0,
         0,
         {{0, 0.3333333730697632f}},
         {{0, 0.3333333432674408f}},
         {{0, 0.3333333432674408f}}},
        // Column 16 is behind the column sums' last block of 16: summed in
        // double precision at levels 2 to 4. It is scaled in scalar form.
        {"column sums behind the last block of 16",
         [] {
             std::vector<float> v(51, kTiny);
             std::fill(v.begin(), v.begin() + 17, 1.0f);
             return v;
         }(),
         17,
         3,
         1.0,
         1.0 / 3.0,
         0,
         {{0, 0.3333333432674408f}, {16, 0.3333333432674408f}},
         {{0, 0.3333333432674408f}, {16, 0.3333333432674408f}},
         {{0, 0.3333333432674408f},
          {16, static_cast<float>(static_cast<double>(1.0f + 0x1p-23f) * (1.0 / 3.0))}}},
        // V = 100, scale the double nearest 0.3: 30 in scalar form,
        // 100 * single(0.3) = 30.000001907348633 in packed form, from the
        // row's first 16-byte boundary (two floats in) in groups of 8.
        {"scale rounded to single in the packed scaling",
         [] {
             std::vector<float> v(120, 0.0f);
             std::fill(v.begin(), v.begin() + 40, 50.0f);
             return v;
         }(),
         40,
         3,
         0.5,
         0.6,
         2,
         {{0, 30.0f}, {2, 30.0f}, {17, 30.0f}, {18, 30.0f}},
         {{0, 30.0f}, {1, 30.0f}, {2, 30.000001907348633f}, {17, 30.000001907348633f}, {18, 30.0f}},
         {{0, 30.0f},
          {1, 30.0f},
          {2, 30.000001907348633f},
          {17, 30.000001907348633f},
          {18, 30.0f}}},
        // Single-precision running sums overflow where a double one does not.
        {"largest float twice and its negative",
         {kMax, kMax, -kMax},
         3,
         1,
         1.0 / 3.0,
         1.0,
         0,
         {{0, static_cast<float>(static_cast<double>(kMax) * (1.0 / 3.0))}},
         {{0, std::numeric_limits<float>::infinity()}},
         {{0, std::numeric_limits<float>::infinity()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const LevelVariant& v : LevelVariants()) {
            SCOPED_TRACE(v.Name());
            ForcedVariant forced(v);
            std::vector<float> storage(64 * 4, -7.0f);
            const auto base =
                (reinterpret_cast<std::uintptr_t>(storage.data()) + 15) & ~std::uintptr_t{15};
            float* dst = reinterpret_cast<float*>(base) + c.offset;
            ASSERT_EQ(kCores[v.level](c.src.data(), c.width, c.height, c.width * 4, 0, 0, c.width,
                                      c.height, dst, 256, c.width, c.height, c.fx, c.fy, 1, 1,
                                      PRIM_SAMPLE_32F, 0),
                      PRIM_OK);
            const auto& want = v.level == 0 ? c.level0 : v.level == 1 ? c.level1 : c.levels2to4;
            for (const auto& [column, value] : want) EXPECT_EQ(dst[column], value) << column;
        }
    }
}

// ---- the sample range ----

// Long single-precision sums of 65535 can exceed the exact sum; the result is
// clamped to the largest sample instead of wrapping to a small value.
TEST(SuperLevels, LongSumsOfTheLargestSampleStayLargest) {
    const std::int32_t width = 2000, height = 3;
    std::vector<std::uint16_t> src(static_cast<std::size_t>(width) * height, 65535);
    for (const LevelVariant& v : LevelVariants()) {
        SCOPED_TRACE(v.Name());
        ForcedVariant forced(v);
        std::uint16_t dst[2][2] = {};
        ASSERT_EQ(kCores[v.level](src.data(), width, height, width * 2, 0, 0, width, height, dst, 4,
                                  2, 2, 0.001, 2.0 / 3.0, 1, 1, PRIM_SAMPLE_16U, 0),
                  PRIM_OK);
        for (const auto& row : dst) {
            for (const std::uint16_t s : row) EXPECT_EQ(s, 65535);
        }
    }
}

}  // namespace
