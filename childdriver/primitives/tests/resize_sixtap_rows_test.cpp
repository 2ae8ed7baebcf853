// Six-tap row functions and drivers of every level, called by name: the
// horizontal filters and vertical combinations against a model of each
// level's arithmetic (taps, order of summation, precision, rounding), bit for
// bit; the rows each driver holds in its window for the edge cases of the
// ring; levels 3 and 4 against level 2 through the core.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "childdriver/primitives/prim_memory.h"
#include "childdriver/primitives/resize_sixtap_members.h"
#include "childdriver/primitives/resize_sixtap_table.h"
#include "childdriver/primitives/resize_types.h"
#include "childdriver/primitives/tests/prim_test_support.h"

using prim_test::RunnableLevels;

namespace {

using i32 = std::int32_t;

// ---- the named functions of a level ----

template <class T>
struct RowSet {
    using HBorder = void(const T*, const i32*, const float*, float*, i32, i32, i32);
    using HBorder3 = void(const T*, i32, const i32*, const float*, float*, i32, i32, i32);
    using HPlain = void(const T*, const i32*, const float*, float*, i32);
    using HPlain3 = void(const T*, i32, const i32*, const float*, float*, i32);
    using Combine = void(T*, i32, const float*, const float*, const float*, const float*,
                         const float*, const float*, const float*);
    // The members stand in the order in which ROW_SET lists its functions. The initialisation goes
    // by position, so the two must be changed together. The filters with three floats per pixel
    // also take the pixel stride, because they serve strides of both 3 and 4 samples.
    HBorder* hc1;
    HBorder3* hc3;
    HBorder* hc4;
    HPlain* nc1;
    HPlain3* nc3;
    HPlain* nc4;
    Combine* v;
    Combine* valpha;
};

// The suffix brings its own leading underscore: ROW_SET(8u, _sse) starts with
// prim_resize_sixtap_hrow_8u_c1_sse.
#define ROW_SET(type, suffix)                                                                     \
    {                                                                                             \
        prim_resize_sixtap_hrow_##type##_c1##suffix, prim_resize_sixtap_hrow_##type##_c3##suffix, \
            prim_resize_sixtap_hrow_##type##_c4##suffix,                                          \
            prim_resize_sixtap_hrow_noborder_##type##_c1##suffix,                                 \
            prim_resize_sixtap_hrow_noborder_##type##_c3##suffix,                                 \
            prim_resize_sixtap_hrow_noborder_##type##_c4##suffix,                                 \
            prim_resize_sixtap_vcomb_##type##suffix,                                              \
            prim_resize_sixtap_vcomb_##type##_alpha##suffix                                       \
    }
// The position in this list is the level, 0 for generic up to 4 for ssse3, and Rows indexes it
// without a range check.
#define ROW_SETS(type)                                                                            \
    {                                                                                             \
        ROW_SET(type, _generic), ROW_SET(type, _sse), ROW_SET(type, _sse2), ROW_SET(type, _sse3), \
            ROW_SET(type, _ssse3)                                                                 \
    }

// Only the three specialisations below have a body, so using another sample type fails at build
// time instead of picking a wrong set.
template <class T>
const RowSet<T>& Rows(int level);
template <>
const RowSet<std::uint8_t>& Rows(int level) {
    static const RowSet<std::uint8_t> sets[5] = ROW_SETS(8u);
    return sets[level];
}
template <>
const RowSet<std::uint16_t>& Rows(int level) {
    static const RowSet<std::uint16_t> sets[5] = ROW_SETS(16u);
    return sets[level];
}
template <>
const RowSet<float>& Rows(int level) {
    static const RowSet<float> sets[5] = ROW_SETS(32f);
    return sets[level];
}

// Indexed by level in the same order as ROW_SETS, since the tests take the weights from this table
// and the row functions from Rows with one level number.
const PrimResizeKernelTable* const kTables[] = {
    &prim_resize_kernels_generic, &prim_resize_kernels_sse, &prim_resize_kernels_sse2,
    &prim_resize_kernels_sse3, &prim_resize_kernels_ssse3};

// For the integer types this is the limit that results are clamped to. For float it only bounds
// the test data, and float results are not clamped.
template <class T>
constexpr double kMax = sizeof(T) == 1   ? 255.0
                        : sizeof(T) == 2 ? 65535.0
                                         : 4000.0;

template <class T>
std::string TypeName() {
    return sizeof(T) == 1 ? "8u" : sizeof(T) == 2 ? "16u" : "32f";
}

// A 32-byte aligned float block that frees itself.
struct Floats {
    // The block belongs to this object alone. Copying is deleted because two owners would free the
    // same pointer; tests that need several of these in a vector hold them through unique_ptr.
    explicit Floats(i32 n) : p(prim_malloc_32f(n)), n(n) {}
    ~Floats() { prim_free(p); }
    Floats(const Floats&) = delete;
    Floats& operator=(const Floats&) = delete;
    float* p;
    i32 n;
};

// Comparing bit patterns is stricter than ==, as it tells 0.0 from -0.0, and it also lets a NaN
// equal itself.
bool SameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// ---- model of the weight builders ----

// The six weights of fraction v as level `level` computes them.
std::array<float, 6> ModelWeights(int level, float v) {
    // The table holds 100 entries per unit of distance, and a weight is interpolated between two
    // neighbours. For v = 0.25 the taps lie at distances 2.25, 1.25, 0.25, 0.75, 1.75 and 2.75, so
    // the lookups start at about entries 225, 125, 25, 75, 175 and 275.
    const float* t = prim_resize_sixtap_kernel_table;
    std::array<float, 6> w{};
    if (level == 0) {
        // Double precision, taps outside (-3, 3) weigh 0, the unrounded sum.
        double raw[6];
        double sum = 0;
        for (int j = 0; j < 6; ++j) {
            const double a = (-2.0 - v) + j;
            raw[j] = 0;
            // For v = 0 the last tap lies at exactly 3 and is left out, so its weight stays 0.
            if (a > -3 && a < 3) {
                const double c = std::fabs(a) * 100;
                const int k = static_cast<int>(c);
                raw[j] = t[k] + (c - k) * (static_cast<double>(t[k + 1]) - t[k]);
            }
            sum += raw[j];
        }
        // The raw weight is rounded to float before it is divided by the double sum, and the
        // quotient is rounded again. Dropping the first rounding could change the last bit.
        for (int j = 0; j < 6; ++j) w[j] = static_cast<float>(static_cast<float>(raw[j]) / sum);
        return w;
    }
    // Single precision: level 1 tests the range and sums in tap order; levels
    // 2 to 4 clamp the distance to 3 and sum taps 0, 1, 3, 2, 4, 5.
    float a = -v - 2.0f;
    // The position advances by repeated addition in single precision, which may round differently
    // from computing -2 - v + j anew for each tap.
    for (int j = 0; j < 6; ++j, a = a + 1.0f) {
        float c = std::fabs(a);
        // The loop's step still runs after continue, so the position moves on, and the weight
        // keeps its initial 0.
        if (level == 1 && !(c < 3.0f)) continue;
        // A distance clamped to 3 gives k = 300, and the interpolation then reads entry 301 as
        // well, so the table has to extend that far even though the factor for that entry is 0.
        c = std::min(c, 3.0f) * 100.0f;
        const int k = static_cast<int>(c);
        w[j] = (c - static_cast<float>(k)) * (t[k + 1] - t[k]) + t[k];
    }
    const int order1[6] = {0, 1, 2, 3, 4, 5};
    const int order2[6] = {0, 1, 3, 2, 4, 5};
    float sum = 0.0f;
    for (int j : level == 1 ? order1 : order2) sum = sum + w[j];
    // Dividing by the sum makes the six weights add up to 1 apart from rounding, so a flat area
    // keeps its level.
    for (float& x : w) x = x / sum;
    return w;
}

TEST(SixTapRows, WeightBuildersFollowTheirLevelsArithmetic) {
    std::mt19937 rng(19);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    // These include both ends of the range. For 0.99999994, -v - 2 rounds to -3 in single
    // precision, so level 1 gives tap 0 no weight, while level 0 works in double, stays just
    // inside the range and still looks the weight up.
    std::vector<float> v = {0.0f, -1e-7f, 0.25f, 0.5f, 0.75f, 0.99999994f, 0.01f, 0.37f};
    for (int i = 0; i < 2000; ++i) v.push_back(fraction(rng));
    const auto n = static_cast<i32>(v.size());
    for (int level = 0; level < 5; ++level) {
        std::vector<float> w(6 * v.size());
        kTables[level]->sixTapWeights(v.data(), n, w.data());
        for (i32 i = 0; i < n; ++i) {
            const std::array<float, 6> want = ModelWeights(level, v[i]);
            for (int j = 0; j < 6; ++j) {
                ASSERT_TRUE(SameBits(w[6 * i + j], want[j]))
                    << "level " << level << " v " << v[i] << " tap " << j << ": " << w[6 * i + j]
                    << " want " << want[j];
            }
        }
    }
}

// ---- model of the horizontal filters ----

struct RowJob {
    i32 p;  // pixel stride in samples
    i32 q;  // floats per output pixel
    bool border;
    // The border rule sees left as the number of columns readable before column 0, and right as
    // one past the last readable column. Filters without borders are not given either value.
    i32 left, right;
};

// The class picks the order of summation at levels 2 to 4; levels 0 and 1 ignore it.
enum class Column { kLeft, kRight, kInterior };

// The output a level computes for the taps s[0..5] (after the border rule)
// and weights w[0..5]: the precision and the order the level fixes.
template <class T>
float ModelSum(int level, Column kind, bool border, int c1Form, const double* s, const float* w) {
    if (level <= 1) {
        // Border-aware filters from tap 0, filters without borders from tap 5.
        if (level == 0) {
            // Products and running sum are double, and only the final value is rounded to float.
            double a = border ? w[0] * s[0] : w[5] * s[5];
            for (int j = 1; j < 6; ++j) a += border ? w[j] * s[j] : w[5 - j] * s[5 - j];
            return static_cast<float>(a);
        }
        // At this level every product and every partial sum is rounded to float, so the direction
        // of the loop can change the result.
        float a = border ? w[0] * static_cast<float>(s[0]) : w[5] * static_cast<float>(s[5]);
        for (int j = 1; j < 6; ++j) {
            const int t = border ? j : 5 - j;
            a = a + w[t] * static_cast<float>(s[t]);
        }
        return a;
    }
    if (kind != Column::kInterior) {
        // This is the one case above level 0 that sums in double. In both precisions the left
        // columns add tap 5 before tap 4 and the right columns add them in tap order.
        if (level == 3 && sizeof(T) == 4) {
            double p[6];
            for (int j = 0; j < 6; ++j) p[j] = static_cast<double>(w[j]) * s[j];
            const double a = ((p[0] + p[1]) + p[2]) + p[3];
            return static_cast<float>(kind == Column::kLeft ? (a + p[5]) + p[4]
                                                            : (a + p[4]) + p[5]);
        }
        float p[6];
        for (int j = 0; j < 6; ++j) p[j] = w[j] * static_cast<float>(s[j]);
        const float a = ((p[0] + p[1]) + p[2]) + p[3];
        return kind == Column::kLeft ? (a + p[5]) + p[4] : (a + p[4]) + p[5];
    }
    // Grouping matters because float addition is not associative: (16777216 + 1) + 1 stays at
    // 16777216, while 16777216 + (1 + 1) gives 16777218. The brackets below must therefore follow
    // the filters exactly.
    float p[6];
    for (int j = 0; j < 6; ++j) p[j] = w[j] * static_cast<float>(s[j]);
    if (c1Form == 0) return ((p[0] + p[1]) + (p[2] + p[3])) + (p[4] + p[5]);
    if (c1Form == 1) return ((p[0] + p[4]) + p[2]) + ((p[1] + p[5]) + p[3]);  // four then two
    return ((p[0] + p[2]) + p[4]) + ((p[1] + p[3]) + p[5]);                   // two then four
}

template <class T>
std::vector<float> ModelRow(int level, const RowJob& job, const T* src,
                            const std::vector<i32>& cols, const float* w) {
    const i32 n = static_cast<i32>(cols.size());
    // The taps reach two columns to the left. With left 0 they are held at column 0, so x = 0
    // reads 0, 0, 0, 1, 2, 3; with left 1 they stop at -1. With two or more columns there is
    // nothing to hold back, and the large negative limit has no effect.
    const i32 lo = job.left == 0 ? 0 : job.left == 1 ? -1 : -1000000;
    // The interior run of a border-aware filter (all columns without borders).
    i32 runBegin = 0, runEnd = n;
    std::vector<Column> kinds(n, Column::kInterior);
    if (job.border) {
        for (i32 k = 0; k < n; ++k) {
            const i32 x = cols[k] / job.p;
            // A column belongs to the left border if its tap at x - 2 is not readable, and to the
            // right border if its tap at x + 3 is not. With left 0 and right 8 these are columns 0
            // and 1, and columns 5 to 7. The left test comes first and wins where both hold.
            if ((job.left == 0 && x <= 1) || (job.left == 1 && x == 0)) {
                kinds[k] = Column::kLeft;
            } else if (x >= job.right - 3) {
                kinds[k] = Column::kRight;
            }
        }
        // The interior is treated as one unbroken run, which holds because the base columns are in
        // ascending order. If there is no interior column, both ends become n and the run is
        // empty.
        runBegin = static_cast<i32>(std::find(kinds.begin(), kinds.end(), Column::kInterior) -
                                    kinds.begin());
        runEnd = runBegin;
        while (runEnd < n && kinds[runEnd] == Column::kInterior) ++runEnd;
    }
    std::vector<float> out;
    for (i32 k = 0; k < n; ++k) {
        const i32 x = cols[k] / job.p;
        int form = 0;
        if (job.q == 1 && kinds[k] == Column::kInterior) {
            const bool oddLast = (runEnd - runBegin) % 2 == 1 && k == runEnd - 1;
            // Each column has six weights, 24 bytes, so the 16-byte alignment alternates: from an
            // aligned start columns 0, 2 and 4 use form 1 and columns 1 and 3 use form 2. The last
            // column of an odd run takes form 1 whatever its address.
            form = oddLast || reinterpret_cast<std::uintptr_t>(w + 6 * k) % 16 == 0 ? 1 : 2;
        }
        for (i32 c = 0; c < job.q; ++c) {
            double s[6];
            for (int j = 0; j < 6; ++j) {
                i32 t = x + j - 2;
                if (job.border) t = std::clamp(t, lo, job.right - 1);
                // Double holds every 8-bit, 16-bit and float sample exactly, so casting it back to
                // float later loses nothing.
                s[j] = static_cast<double>(src[t * job.p + c]);
            }
            out.push_back(ModelSum<T>(level, kinds[k], job.border, form, s, w + 6 * k));
        }
    }
    return out;
}

// Base columns of an enlargement (each column twice) and of a reduction.
std::vector<i32> BaseColumns(i32 first, i32 last, bool enlarge) {
    // For 0 to 3 an enlargement gives 0, 0, 1, 1, 2, 2, 3, 3 and a reduction gives 0, 2. Enlarging
    // makes every interior run even, so the odd runs come from the reductions, such as 0, 2, 4, 6,
    // 8.
    std::vector<i32> x;
    for (i32 c = first; c <= last; c += enlarge ? 1 : 2) {
        x.push_back(c);
        if (enlarge) x.push_back(c);
    }
    return x;
}

template <class T>
void CheckFilters(std::mt19937& rng) {
    struct Layout {
        i32 p, q;
    };
    // The pair 4, 3 reads pixels of four samples but filters only the first three, which is why
    // the stride is passed separately from the float count.
    const Layout layouts[] = {{1, 1}, {3, 3}, {4, 3}, {4, 4}};
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    std::uniform_int_distribution<int> sample(0, static_cast<int>(kMax<T>));
    for (int level : RunnableLevels()) {
        const RowSet<T>& rows = Rows<T>(level);
        for (const Layout& lay : layouts) {
            for (bool border : {true, false}) {
                // Left 5 offers more columns than the two that the taps can reach, so it must
                // behave exactly like left 2.
                for (i32 left : {0, 1, 2, 5}) {
                    for (i32 right : {7, 8, 13}) {
                        for (bool enlarge : {true, false}) {
                            for (i32 weightShift :
                                 {0, 2}) {  // weight table 16 or 8 bytes past a boundary
                                const RowJob job{lay.p, lay.q, border, left, right};
                                // Without borders every tap must be readable: the row has two
                                // columns left of column 0, and bases end at R - 4.
                                const std::vector<i32> x = border
                                                               ? BaseColumns(0, right - 1, enlarge)
                                                               : BaseColumns(0, right - 4, enlarge);
                                std::vector<i32> cols;
                                for (i32 v : x) cols.push_back(v * lay.p);
                                const auto n = static_cast<i32>(cols.size());
                                // The source row holds exactly the readable columns, so ASan
                                // sees any read past them.
                                const i32 readableLeft = border ? std::min(left, 2) : 2;
                                std::vector<T> row(
                                    static_cast<std::size_t>((readableLeft + right) * lay.p));
                                // Roughly a quarter of the samples are put at the maximum, on top
                                // of those drawn at random, so that large sums occur in many
                                // columns.
                                for (T& v : row)
                                    v = static_cast<T>(rng() % 4 == 0 ? kMax<T> : sample(rng));
                                const T* src = row.data() + readableLeft * lay.p;
                                // The two spare floats make room for the shift. Moving the table
                                // by 8 bytes swaps which columns have aligned weights, so both
                                // one-channel forms are met at each column parity.
                                Floats weights(6 * n + 2);
                                float* w = weights.p + weightShift;
                                std::vector<float> v(n);
                                for (float& f : v) f = fraction(rng);
                                kTables[level]->sixTapWeights(v.data(), n, w);
                                Floats out(n * lay.q + 1);
                                // One guard float follows the last output and is checked at the
                                // end, so a filter that stores a whole group too many is caught.
                                out.p[n * lay.q] = -12345.0f;
                                if (border) {
                                    if (lay.q == 1)
                                        rows.hc1(src, cols.data(), w, out.p, n, left, right);
                                    if (lay.q == 3)
                                        rows.hc3(src, lay.p, cols.data(), w, out.p, n, left, right);
                                    if (lay.q == 4)
                                        rows.hc4(src, cols.data(), w, out.p, n, left, right);
                                } else {
                                    if (lay.q == 1) rows.nc1(src, cols.data(), w, out.p, n);
                                    if (lay.q == 3) rows.nc3(src, lay.p, cols.data(), w, out.p, n);
                                    if (lay.q == 4) rows.nc4(src, cols.data(), w, out.p, n);
                                }
                                // The model gets the same shifted pointer as the filter, not a
                                // copy of the weights, because it takes the one-channel form from
                                // the address.
                                const std::vector<float> want =
                                    ModelRow<T>(level, job, src, cols, w);
                                for (i32 i = 0; i < n * lay.q; ++i) {
                                    ASSERT_TRUE(SameBits(out.p[i], want[i]))
                                        << TypeName<T>() << " level " << level << " stride "
                                        << lay.p << " floats " << lay.q
                                        << (border ? " border" : " no border") << " L " << left
                                        << " R " << right << (enlarge ? " enlarging" : " reducing")
                                        << " weights +" << weightShift << " element " << i << ": "
                                        << out.p[i] << " want " << want[i];
                                }
                                ASSERT_EQ(out.p[n * lay.q], -12345.0f) << "wrote past the row";
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(SixTapRows, FiltersFollowTheirLevelsTapsOrderAndPrecision) {
    std::mt19937 rng(11);
    CheckFilters<std::uint8_t>(rng);
    CheckFilters<std::uint16_t>(rng);
    CheckFilters<float>(rng);
}

// A count of 0 has to be noticed before the first store. The float row holds 7 and the samples
// hold 9, so one pass too many would leave a trace.
TEST(SixTapRows, CountZeroWritesNothing) {
    const std::uint8_t src[16] = {};
    const i32 cols[1] = {4};
    const float w[6] = {0, 0, 1, 0, 0, 0};
    for (int level : RunnableLevels()) {
        const RowSet<std::uint8_t>& rows = Rows<std::uint8_t>(level);
        Floats out(8);
        std::fill(out.p, out.p + 8, 7.0f);
        rows.hc1(src + 4, cols, w, out.p, 0, 2, 8);
        rows.hc3(src + 4, 3, cols, w, out.p, 0, 2, 8);
        rows.hc4(src + 4, cols, w, out.p, 0, 2, 8);
        rows.nc1(src + 4, cols, w, out.p, 0);
        std::uint8_t dst[4] = {9, 9, 9, 9};
        rows.v(dst, 0, w, out.p, out.p, out.p, out.p, out.p, out.p);
        rows.valpha(dst, 0, w, out.p, out.p, out.p, out.p, out.p, out.p);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(out.p[i], 7.0f) << "level " << level;
        for (std::uint8_t d : dst) EXPECT_EQ(d, 9) << "level " << level;
    }
}

// ---- model of the vertical combinations ----

template <class T>
T ModelRound(int level, double sum) {
    if constexpr (sizeof(T) == 4) {
        return static_cast<float>(sum);
    } else {
        const double top = kMax<T>;
        if (level <= 1) {
            // 2.5 becomes 3.0000001 and gives 3, so halves go up. The clamp comes before the cast,
            // since converting a floating value outside the range of T is undefined: 300.2 becomes
            // 255 in 8 bits, and -3 becomes 0.
            const double r = std::floor(sum + 0.5000001);
            return static_cast<T>(std::clamp(r, 0.0, top));
        }
        // Single-precision sum plus 0.5 + 2^-23, truncated toward zero; the
        // sums used here stay far inside the 32-bit range.
        const float r = static_cast<float>(sum) + (0.5f + 0x1p-23f);
        // Truncating instead of taking the floor changes only negative values, and the clamp turns
        // those into 0 anyway.
        return static_cast<T>(std::clamp(std::trunc(static_cast<double>(r)), 0.0, top));
    }
}

template <class T>
T ModelCombine(int level, i32 i, const float* w, const float* const* b) {
    if (level == 0) {
        double a = static_cast<double>(b[0][i]) * w[0];
        for (int j = 1; j < 6; ++j) a += static_cast<double>(b[j][i]) * w[j];
        // The double sum goes to the rounding unrounded; a detour through float could tip a value
        // lying close to a half.
        return ModelRound<T>(0, a);
    }
    // Starting from 0.0f turns a first product of -0.0 into 0.0. This shows only in 32-bit float
    // results, where the sign of a zero is part of the bit comparison.
    float a = level == 1 ? b[0][i] * w[0] : 0.0f + b[0][i] * w[0];
    for (int j = 1; j < 6; ++j) a = a + b[j][i] * w[j];
    return ModelRound<T>(level, a);
}

template <class T>
bool SameSample(T a, T b) {
    if constexpr (sizeof(T) == 4) {
        return SameBits(a, b);
    } else {
        return a == b;
    }
}

template <class T>
void CheckCombinations(std::mt19937& rng) {
    // The values overshoot the sample range by a tenth at both ends, for 8 bits -25.5 to 280.5, so
    // both clamps are used. Six weights below 1 on values up to 72088.5 stay under 432531 for 16
    // bits, far within 32 bits.
    std::uniform_real_distribution<float> value(-0.1f * static_cast<float>(kMax<T>),
                                                1.1f * static_cast<float>(kMax<T>));
    std::uniform_real_distribution<float> weight(-0.2f, 1.0f);
    const T sentinel = static_cast<T>(77);
    for (int level : RunnableLevels()) {
        const RowSet<T>& rows = Rows<T>(level);
        for (bool alpha : {false, true}) {
            // Counts 1 to 13 include every remainder of a division by 4 and by 8, so whole groups
            // and each length of tail are met.
            for (i32 count = 1; count <= 13; ++count) {
                // The alpha form takes three floats per pixel from each buffer but steps over four
                // samples in the destination.
                const i32 floats = alpha ? 3 * count : count;
                std::vector<std::unique_ptr<Floats>> buffers;
                const float* b[6];
                for (int j = 0; j < 6; ++j) {
                    buffers.push_back(std::make_unique<Floats>(floats + 4));
                    for (i32 i = 0; i < floats; ++i) buffers[j]->p[i] = value(rng);
                    b[j] = buffers[j]->p;
                }
                float w[6];
                for (float& x : w) x = weight(rng);
                const i32 samples = alpha ? 4 * count : count;
                std::vector<T> dst(samples + 3, sentinel);
                (alpha ? rows.valpha : rows.v)(dst.data(), count, w, b[0], b[1], b[2], b[3], b[4],
                                               b[5]);
                for (i32 i = 0; i < static_cast<i32>(dst.size()); ++i) {
                    // In the alpha form every fourth sample belongs to the destination and must
                    // keep the sentinel, as must the three spare samples at the end.
                    const bool written = i < samples && (!alpha || i % 4 != 3);
                    const std::string where = TypeName<T>() + " level " + std::to_string(level) +
                                              (alpha ? " alpha" : "") + " count " +
                                              std::to_string(count) + " sample " +
                                              std::to_string(i);
                    if (!written) {
                        ASSERT_EQ(dst[i], sentinel) << where;
                        continue;
                    }
                    // Skips the alpha places when going from samples to floats: sample 9 is the
                    // second channel of pixel 2, which is float 3 * 2 + 1 = 7.
                    const i32 element = alpha ? 3 * (i / 4) + i % 4 : i;
                    ASSERT_TRUE(SameSample(dst[i], ModelCombine<T>(level, element, w, b))) << where;
                }
            }
        }
    }
}

TEST(SixTapRows, CombinationsFollowTheirLevelsSumAndRounding) {
    std::mt19937 rng(5);
    CheckCombinations<std::uint8_t>(rng);
    CheckCombinations<std::uint16_t>(rng);
    CheckCombinations<float>(rng);
}

TEST(SixTapRows, Level1Combines32fAtAnyDestinationAlignmentAndOverlap) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> value(-50.0f, 500.0f);
    const float w[6] = {0.03f, -0.13f, 0.6f, 0.61f, -0.12f, 0.02f};
    for (i32 n : {10, 11, 20, 27}) {
        for (i32 shift : {0, 1, 2, 3}) {  // 0, 4, 8 and 12 bytes past a 16-byte boundary
            for (bool overlap : {false, true}) {
                // Six buffers in one block; the destination either apart or
                // one float past the start of the fourth buffer.
                const i32 stride = n + 8;
                Floats block(6 * stride + n + 8);
                for (i32 i = 0; i < block.n; ++i) block.p[i] = value(rng);
                const float* b[6];
                for (int j = 0; j < 6; ++j) b[j] = block.p + j * stride;
                // In the overlapping case storing sample i overwrites the fourth buffer's element
                // i + 1, which the next sample then reads. Each result feeds the next, so working
                // on four samples at once from old values would give other results.
                float* dst = overlap ? block.p + 3 * stride + 1 : block.p + 6 * stride + shift;
                // One sample at a time in ascending order, on a copy.
                std::vector<float> copy(block.p, block.p + block.n);
                // Turns a pointer into the block into an index into the copy, so that the model
                // overlaps in the same way as the real call.
                const auto offset = [&](const float* p) { return p - block.p; };
                for (i32 i = 0; i < n; ++i) {
                    float a = copy[offset(b[0]) + i] * w[0];
                    for (int j = 1; j < 6; ++j) a = a + copy[offset(b[j]) + i] * w[j];
                    copy[offset(dst) + i] = a;
                }
                prim_resize_sixtap_vcomb_32f_sse(dst, n, w, b[0], b[1], b[2], b[3], b[4], b[5]);
                // The whole block is compared, so the inputs and the room around the destination
                // must be unchanged wherever the model did not write.
                for (i32 i = 0; i < block.n; ++i) {
                    ASSERT_TRUE(SameBits(block.p[i], copy[i]))
                        << "n " << n << " shift " << shift << (overlap ? " overlapping" : "")
                        << " element " << i;
                }
            }
        }
    }
}

// ---- the driver's window ----

// Rows of the window, counted from the region's first row, for each
// destination row.
using Window = std::array<i32, 6>;

// A window for base row b holds rows b - 2 to b + 3, each held between -top and bottom - 1. With
// top 2 and bottom 3, base 2 gives 0, 1, 2, 2, 2, 2. The cases without borders stay within rows
// that exist, so nothing is held back there.
struct WindowCase {
    const char* name;
    i32 top, bottom;  // top margin T and bottom limit B
    // Set only in cases whose base rows advance by at most one from one destination row to the
    // next.
    bool singleStep;
    bool border;  // slots 21-26, else the drivers without borders
    std::vector<i32> bases;
    std::vector<Window> windows;
};

// The jumps decide how much of the ring can be reused. From base 0 to 3 the rows 1 to 3 remain and
// three are new, from 0 to 8 no row is shared and all six are filled again, and a repeated base
// needs no new row.
const WindowCase kWindowCases[] = {
    {"x2 at the top of the image",
     0,
     10,
     true,
     true,
     {0, 0, 1, 1},
     {{0, 0, 0, 1, 2, 3}, {0, 0, 0, 1, 2, 3}, {0, 0, 1, 2, 3, 4}, {0, 0, 1, 2, 3, 4}}},
    {"top margin 1", 1, 10, true, true, {0, 1}, {{-1, -1, 0, 1, 2, 3}, {-1, 0, 1, 2, 3, 4}}},
    {"top margin 2", 2, 10, true, true, {0}, {{-2, -1, 0, 1, 2, 3}}},
    {"top margin 5", 5, 10, false, true, {0, 1}, {{-2, -1, 0, 1, 2, 3}, {-1, 0, 1, 2, 3, 4}}},
    {"bottom limit 1", 7, 1, true, true, {0, 0}, {{-2, -1, 0, 0, 0, 0}, {-2, -1, 0, 0, 0, 0}}},
    {"bottom limit 2", 2, 2, true, true, {0, 1}, {{-2, -1, 0, 1, 1, 1}, {-1, 0, 1, 1, 1, 1}}},
    {"bottom limit 3",
     2,
     3,
     true,
     true,
     {0, 1, 2},
     {{-2, -1, 0, 1, 2, 2}, {-1, 0, 1, 2, 2, 2}, {0, 1, 2, 2, 2, 2}}},
    {"general mode jumps eight rows",
     2,
     20,
     false,
     true,
     {0, 8},
     {{-2, -1, 0, 1, 2, 3}, {6, 7, 8, 9, 10, 11}}},
    {"general mode past the bottom",
     2,
     4,
     false,
     true,
     {0, 3},
     {{-2, -1, 0, 1, 2, 3}, {1, 2, 3, 3, 3, 3}}},
    {"general mode, repeated base rows",
     0,
     12,
     false,
     true,
     {0, 0, 2, 2, 3},
     {{0, 0, 0, 1, 2, 3},
      {0, 0, 0, 1, 2, 3},
      {0, 1, 2, 3, 4, 5},
      {0, 1, 2, 3, 4, 5},
      {1, 2, 3, 4, 5, 6}}},
    {"reduction by more than six rows",
     2,
     40,
     false,
     true,
     {0, 10, 30},
     {{-2, -1, 0, 1, 2, 3}, {8, 9, 10, 11, 12, 13}, {28, 29, 30, 31, 32, 33}}},
    {"without borders",
     2,
     12,
     false,
     false,
     {0, 3, 4},
     {{-2, -1, 0, 1, 2, 3}, {1, 2, 3, 4, 5, 6}, {2, 3, 4, 5, 6, 7}}},
};

// Runs a one-channel driver with one destination column whose column
// weights pick the base column, and row weights that pick window slot j:
// each destination row then shows the row held in slot j. Row r of the
// image holds 20 + r.
template <class T>
std::vector<Window> Windows(int level, const WindowCase& c, bool bottomUp) {
    constexpr i32 kWidth = 8;
    // Without borders the driver does not hold rows at the bottom limit, so the image gets three
    // more rows for the lowest taps.
    const i32 height = c.top + c.bottom + (c.border ? 0 : 3);
    std::vector<T> img(static_cast<std::size_t>(kWidth) * height);
    for (i32 y = 0; y < height; ++y) {
        // Bottom-up images store row 0 last and use a negative step. Row y still holds 20 + y, so
        // the expected windows are the same for both directions.
        const i32 stored = bottomUp ? height - 1 - y : y;
        std::fill_n(img.begin() + stored * kWidth, kWidth, static_cast<T>(20 + y));
    }
    const i32 step = bottomUp ? -kWidth : kWidth;
    // Points at the region's first row, which is image row top. Steps and offsets are in samples
    // here, because they are added to a T pointer.
    const T* origin = img.data() + (bottomUp ? (height - 1) * kWidth : 0) +
                      static_cast<std::ptrdiff_t>(c.top) * step;
    const auto rows = static_cast<i32>(c.bases.size());
    std::vector<i32> offsets;
    for (i32 k : c.bases) offsets.push_back(k * step);
    const i32 cols[1] = {2};
    Floats colW(6);
    // With base column 2 the taps cover columns 0 to 5, all below the right limit of 6. No column
    // border comes into play, and the single 1 returns the base column unchanged.
    const float pick[6] = {0, 0, 1, 0, 0, 0};
    std::copy_n(pick, 6, colW.p);
    std::vector<std::unique_ptr<Floats>> buffers;
    for (int j = 0; j < 6; ++j) buffers.push_back(std::make_unique<Floats>(8));
    std::vector<Window> got(rows);
    const int slot = sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : 2;
    // One run shows one slot for all destination rows, so six runs of the same driver rebuild the
    // full windows.
    for (int j = 0; j < 6; ++j) {
        Floats rowW(6 * rows);
        std::fill_n(rowW.p, 6 * rows, 0.0f);
        for (i32 i = 0; i < rows; ++i) rowW.p[6 * i + j] = 1.0f;
        std::vector<T> dst(rows);
        float* b[6];
        for (int k = 0; k < 6; ++k) b[k] = buffers[k]->p;
        if (c.border) {
            kTables[level]->sixTap[3 + slot](origin, dst.data(), step, 1, 1, rows, offsets.data(),
                                             cols, rowW.p, colW.p, b[0], b[1], b[2], b[3], b[4],
                                             b[5], 2, c.top, kWidth - 2, c.bottom,
                                             c.singleStep ? 1 : 0, 0, 0);
        } else {
            kTables[level]->sixTapNoBorder[3 + slot](origin, dst.data(), step, 1, 1, rows,
                                                     offsets.data(), cols, rowW.p, colW.p, b[0],
                                                     b[1], b[2], b[3], b[4], b[5], 0, 0);
        }
        // Image row top holds 20 + top and becomes 0. With top 2 a sample of 20 reads as row -2,
        // the first row of the image.
        for (i32 i = 0; i < rows; ++i) got[i][j] = static_cast<i32>(dst[i]) - 20 - c.top;
    }
    return got;
}

template <class T>
void CheckWindows() {
    for (const WindowCase& c : kWindowCases) {
        for (bool bottomUp : {false, true}) {
            for (int level : RunnableLevels()) {
                EXPECT_EQ(Windows<T>(level, c, bottomUp), c.windows)
                    << c.name << (bottomUp ? ", bottom up" : "") << ", " << TypeName<T>()
                    << " level " << level;
            }
        }
    }
}

TEST(SixTapDriver, WindowsOfTheRingAtEveryLevel) {
    CheckWindows<std::uint8_t>();
    CheckWindows<std::uint16_t>();
    CheckWindows<float>();
}

// ---- levels 3 and 4 against level 2 through the core ----

template <class T>
std::vector<T> CoreResult(int level, const std::vector<T>& img, i32 w, i32 h, i32 channels,
                          PrimLayout layout, PrimRect roi, double fx, double fy, i32 outW,
                          i32 outH) {
    // Samples that the core leaves alone keep the 3 in the results of both levels, so they do not
    // upset the comparison.
    std::vector<T> out(static_cast<std::size_t>(outW) * outH * channels, static_cast<T>(3));
    const PrimSampleType type = sizeof(T) == 1   ? PRIM_SAMPLE_8U
                                : sizeof(T) == 2 ? PRIM_SAMPLE_16U
                                                 : PRIM_SAMPLE_32F;
    PrimResizeCoreFn* const cores[] = {prim_resize_core_generic, prim_resize_core_sse,
                                       prim_resize_core_sse2, prim_resize_core_sse3,
                                       prim_resize_core_ssse3};
    // Here the steps are in bytes, unlike the steps in samples given to the drivers. The check is
    // an EXPECT because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(cores[level](img.data(), w, h, w * channels * static_cast<i32>(sizeof(T)), roi.x,
                           roi.y, roi.width, roi.height, out.data(),
                           outW * channels * static_cast<i32>(sizeof(T)), outW, outH, fx, fy, 0, 0,
                           channels, layout, type, 0, PRIM_INTER_SIXTAP),
              PRIM_OK);
    return out;
}

template <class T>
void CheckLevelsAgainstLevel2(std::mt19937& rng) {
    const std::vector<int> levels = RunnableLevels();
    // The last entry is taken as the highest level. The skip leaves only this function, so the
    // calling test still goes on to its next sample type.
    if (levels.back() < 3) GTEST_SKIP() << "the processor runs no level above 2";
    struct Case {
        PrimRect roi;
        double fx, fy;
    };
    const Case cases[] = {
        {{0, 0, 21, 17}, 2, 2}, {{3, 2, 15, 12}, 0.75, 1.3}, {{1, 1, 20, 16}, 1.7, 0.6}};
    for (auto [channels, layout] :
         {std::pair{1, 1}, std::pair{3, 3}, std::pair{4, 3}, std::pair{4, 4}}) {
        for (const Case& c : cases) {
            constexpr i32 kW = 21, kH = 17;
            std::vector<T> img(static_cast<std::size_t>(kW) * kH * channels);
            for (T& v : img) v = static_cast<T>(rng() % static_cast<std::uint32_t>(kMax<T> + 1));
            // The small addend keeps a product that lands just under a whole number from losing a
            // column. 0.75 * 15 = 11.25 gives 11 columns, and 1.3 * 12 = 15.6 gives 15 rows.
            const i32 outW = static_cast<i32>(c.fx * c.roi.width + 1e-7);
            const i32 outH = static_cast<i32>(c.fy * c.roi.height + 1e-7);
            const std::vector<T> two =
                CoreResult<T>(2, img, kW, kH, channels, layout, c.roi, c.fx, c.fy, outW, outH);
            for (int level : levels) {
                // Levels 0 and 1 sum the taps in another order or precision, so their results need
                // not equal those of level 2 and are left out.
                if (level < 3 || (level == 3 && sizeof(T) == 4)) continue;
                EXPECT_EQ(CoreResult<T>(level, img, kW, kH, channels, layout, c.roi, c.fx, c.fy,
                                        outW, outH),
                          two)
                    << TypeName<T>() << " level " << level << " channels " << channels << " layout "
                    << layout;
            }
        }
    }
}

TEST(SixTapDriver, Levels3And4GiveLevel2sSamples) {
    std::mt19937 rng(23);
    CheckLevelsAgainstLevel2<std::uint8_t>(rng);
    CheckLevelsAgainstLevel2<std::uint16_t>(rng);
    CheckLevelsAgainstLevel2<float>(
        rng);  // level 4 only: level 3 sums 32f border columns in double
}

// ---- the core's offsets ----

TEST(SixTapDriver, RowOffsetsBeyond32BitsAreNoMemory) {
    // Eight rows a gigabyte apart: the row table cannot hold their offsets.
    std::vector<std::uint8_t> src(64, 1), dst(256, 0xAB);
    // Row 2 would lie 2147483648 bytes from the origin, one more than a signed 32-bit offset can
    // hold. The source has only 64 bytes, so the refusal has to come before any row beyond the
    // first is read.
    for (PrimResizeCoreFn* core : {prim_resize_core_generic, prim_resize_core_ssse3}) {
        EXPECT_EQ(core(src.data(), 8, 8, 1 << 30, 0, 0, 8, 8, dst.data(), 16, 16, 16, 2, 2, 0, 0, 1,
                       1, PRIM_SAMPLE_8U, 0, PRIM_INTER_SIXTAP),
                  PRIM_ERR_NO_MEMORY);
        // With the negative step row 2 lies at -2147483648, which still fits, and row 3 is the
        // first that does not. This call also takes the cubic kind, so the limit is not tied to
        // six taps.
        EXPECT_EQ(core(src.data(), 8, 8, -(1 << 30), 0, 0, 8, 8, dst.data(), 16, 16, 16, 2, 2, 0, 0,
                       1, 1, PRIM_SAMPLE_8U, 0, PRIM_INTER_CUBIC),
                  PRIM_ERR_NO_MEMORY);
    }
    for (std::uint8_t v : dst) EXPECT_EQ(v, 0xAB);
}

}  // namespace
