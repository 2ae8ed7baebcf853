/*
 * Exercises the image resize on several layers: the status and written area of each call, results
 * at the available levels, the row cache inside the kernels, and behaviour when work memory cannot
 * be had. Cases sit in tables, and template helpers run them for 8-bit and 16-bit samples, and for
 * float where the cores are called directly. Results are held against an independently computed
 * plane, literal values or what level 0 produced, so level 0 has to be right before the others
 * mean anything. Destinations are filled with a marker value first, which lets the checks tell
 * written samples from skipped ones. The allocation hooks, the heap counters and the row log are
 * shared state that has to be set or cleared before a run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "childdriver/primitives/alloc_hooks.h"
#include "childdriver/primitives/prim_dispatch.h"
#include "childdriver/primitives/prim_ops.h"
#include "childdriver/primitives/resize_kernels.h"
#include "childdriver/primitives/resize_types.h"
#include "childdriver/primitives/tests/prim_test_support.h"
#include "childdriver/primitives/tests/resize_test_support.h"

using prim_test::RunnableLevels;
using resize_test::CountingHeap;
using resize_test::Expected;
using resize_test::Plane;
using resize_test::Resize;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The marker is 171. It fits 8-bit, 16-bit and float samples alike, so one constant serves all
// sample types. A check that a sample was written by comparing with it works only when no genuine
// result can be 171; tests with full-range data therefore look for it only at positions that must
// stay unwritten.
constexpr std::uint8_t kUntouched = 0xAB;

std::string KindName(PrimInterpolation k) { return "kind " + std::to_string(k); }

// ---- the entry contract ----

struct ContractCase {
    const char* name;
    PrimSize src;
    PrimRect roi;
    PrimSize dst;
    double fx, fy;
    PrimInterpolation kind;
    PrimStatus status;
    PrimSize written;              // top-left part of the destination written
    PrimInterpolation servedAs;    // the kind whose result it must equal (0: the kind itself)
    // These come last and have defaults, so only the two null-pointer rows at the top of the table
    // spell them out.
    bool nullSrc = false, nullDst = false;
};

// Where a row breaks two rules at once, the expected status fixes which check comes first: null
// pointers, source and region size, region outside the source, destination size, factors, then
// kind. A destination of 0 x 0 with a region at x 8 of 8 must thus give the warning and not a size
// error. Rows with an empty written size demand that nothing is written. For the size rule, 0.05 *
// 10 = 0.5 still yields one column while 0.04 * 10 = 0.4 is refused.
const ContractCase kContract[] = {
    // check order
    {"null source", {8, 8}, {0, 0, 8, 8}, {16, 16}, 2, 2, 2, PRIM_ERR_NULL_POINTER, {}, 0, true, false},
    {"null destination before unknown kind", {8, 8}, {0, 0, 8, 8}, {16, 16}, 2, 2, 3, PRIM_ERR_NULL_POINTER, {}, 0, false, true},
    {"source width 0", {0, 8}, {0, 0, 8, 8}, {16, 16}, 2, 2, 2, PRIM_ERR_SIZE, {}, 0},
    {"source height negative", {8, -1}, {0, 0, 8, 8}, {16, 16}, 2, 2, 2, PRIM_ERR_SIZE, {}, 0},
    {"region x negative", {8, 8}, {-1, 0, 8, 8}, {16, 16}, 2, 2, 2, PRIM_ERR_SIZE, {}, 0},
    {"region y negative", {8, 8}, {0, -1, 8, 8}, {16, 16}, 2, 2, 2, PRIM_ERR_SIZE, {}, 0},
    {"region width 0", {8, 8}, {0, 0, 0, 8}, {16, 16}, 2, 2, 2, PRIM_ERR_SIZE, {}, 0},
    {"region height 0 before factor", {8, 8}, {0, 0, 8, 0}, {16, 16}, -1, 2, 2, PRIM_ERR_SIZE, {}, 0},
    {"region at source width, destination 0", {8, 8}, {8, 0, 4, 4}, {0, 0}, 2, 2, 2, PRIM_WARN_ROI_OUTSIDE, {}, 0},
    {"region below source", {8, 8}, {0, 9, 4, 4}, {16, 16}, 2, 2, 2, PRIM_WARN_ROI_OUTSIDE, {}, 0},
    {"destination width 0 before factor", {8, 8}, {0, 0, 8, 8}, {0, 16}, 0, 2, 2, PRIM_ERR_SIZE, {}, 0},
    {"destination height negative", {8, 8}, {0, 0, 8, 8}, {16, -2}, 2, 2, 2, PRIM_ERR_SIZE, {}, 0},
    {"x factor 0", {8, 8}, {0, 0, 8, 8}, {16, 16}, 0, 2, 2, PRIM_ERR_FACTOR, {}, 0},
    {"y factor negative before kind", {8, 8}, {0, 0, 8, 8}, {16, 16}, 2, -0.5, 3, PRIM_ERR_FACTOR, {}, 0},
    {"x factor NaN", {8, 8}, {0, 0, 8, 8}, {16, 16}, kNaN, 2, 2, PRIM_ERR_FACTOR, {}, 0},
    {"y factor NaN", {8, 8}, {0, 0, 8, 8}, {16, 16}, 2, kNaN, 1, PRIM_ERR_FACTOR, {}, 0},
    {"x factor infinite", {8, 8}, {0, 0, 8, 8}, {16, 16}, kInf, 2, 1, PRIM_ERR_FACTOR, {}, 0},
    {"y factor infinite", {8, 8}, {0, 0, 8, 8}, {16, 16}, 2, kInf, 4, PRIM_ERR_FACTOR, {}, 0},
    {"kind 3", {8, 8}, {0, 0, 8, 8}, {16, 16}, 2, 2, 3, PRIM_ERR_INTERPOLATION, {}, 0},
    {"kind 0", {8, 8}, {0, 0, 8, 8}, {16, 16}, 2, 2, 0, PRIM_ERR_INTERPOLATION, {}, 0},
    {"kind 8 enlarging", {8, 8}, {0, 0, 8, 8}, {16, 16}, 2, 0.5, 8, PRIM_ERR_INTERPOLATION, {}, 0},
    {"kind 8 reducing (no area averaging yet)", {8, 8}, {0, 0, 8, 8}, {16, 16}, 0.5, 1, 8, PRIM_ERR_INTERPOLATION, {}, 0},
    {"kind 16 (no six-tap yet)", {8, 8}, {0, 0, 8, 8}, {16, 16}, 2, 2, 16, PRIM_ERR_INTERPOLATION, {}, 0},
    {"kind 16 on a source 7 wide", {7, 8}, {0, 0, 7, 8}, {16, 16}, 2, 2, 16, PRIM_ERR_INTERPOLATION, {}, 0},
    // kind fallback by the whole source size
    {"cubic on a source 3 high is linear", {8, 3}, {0, 0, 8, 3}, {16, 6}, 2, 2, 4, PRIM_OK, {16, 6}, 2},
    {"cubic on a source 3 wide is linear", {3, 8}, {1, 2, 2, 4}, {4, 8}, 2, 2, 4, PRIM_OK, {4, 8}, 2},
    {"cubic on a source 4 x 4 stays cubic", {4, 4}, {0, 0, 4, 4}, {8, 8}, 2, 2, 4, PRIM_OK, {8, 8}, 0},
    {"any kind on a source 1 wide is nearest", {1, 8}, {0, 0, 1, 8}, {2, 16}, 2, 2, 4, PRIM_OK, {2, 16}, 1},
    {"linear on a source 1 high is nearest", {8, 1}, {0, 0, 8, 1}, {16, 2}, 2, 2, 2, PRIM_OK, {16, 2}, 1},
    {"region small, source large: no fallback", {8, 8}, {2, 2, 1, 1}, {2, 2}, 2, 2, 4, PRIM_OK, {2, 2}, 0},
    // destination size rule
    {"factor 2 on 7 columns into 100", {7, 5}, {0, 0, 7, 5}, {100, 10}, 2, 2, 2, PRIM_OK, {14, 10}, 0},
    {"factor 0.3 on 10 columns", {10, 10}, {0, 0, 10, 10}, {50, 50}, 0.3, 1, 2, PRIM_OK, {3, 10}, 0},
    {"factor 0.05 on 10 columns", {10, 10}, {0, 0, 10, 10}, {50, 50}, 0.05, 1, 1, PRIM_OK, {1, 10}, 0},
    {"factor 0.04 on 10 columns", {10, 10}, {0, 0, 10, 10}, {50, 50}, 0.04, 1, 1, PRIM_ERR_RESULT_TOO_SMALL, {}, 0},
    // a scaled region of at most one column: step 0, the region's first column
    {"linear factor 0.1 on a region of 7", {10, 10}, {3, 2, 7, 8}, {50, 50}, 0.1, 1, 2, PRIM_OK, {1, 8}, 0},
    {"cubic factor 0.1 on a region of 7", {10, 10}, {3, 2, 7, 8}, {50, 50}, 0.1, 1, 4, PRIM_OK, {1, 8}, 0},
    {"height too small after width", {10, 10}, {0, 0, 10, 10}, {50, 50}, 1, 0.04, 2, PRIM_ERR_RESULT_TOO_SMALL, {}, 0},
    {"requested size smaller than scaled", {8, 8}, {0, 0, 8, 8}, {5, 3}, 2, 2, 4, PRIM_OK, {5, 3}, 0},
    {"huge factor is limited by the request", {8, 8}, {0, 0, 8, 8}, {20, 20}, 1e300, 1e300, 1, PRIM_OK, {20, 20}, 0},
    // clipping
    {"region 50 wide at x 80 of 100 is clipped to 20", {100, 4}, {80, 0, 50, 4}, {200, 4}, 2, 1, 2, PRIM_OK, {40, 4}, 0},
    {"region sum beyond int32 is clipped", {100, 6}, {90, 2, 0x7FFFFFF0, 0x7FFFFFF0}, {40, 40}, 2, 2, 4, PRIM_OK, {20, 8}, 0},
    {"Bayer quarter plane x2 fills the destination", {24, 16}, {0, 0, 24, 16}, {48, 32}, 2, 2, 4, PRIM_OK, {48, 32}, 0},
};

// Runs one contract row at one level and checks status, written area and values in that order. The
// area check needs samples of at most 100: the worst cubic overshoot in both directions is about
// 128, still below the marker 171. A failed ASSERT leaves only this helper, so the remaining rows
// still run.
template <class T>
void RunContract(const ContractCase& c, int level) {
    SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level) + " " + std::to_string(8 * sizeof(T)) + "u");
    // Some rows declare a zero or negative extent, for which no plane could be built. The plane
    // gets at least one sample per direction, while the call below still receives the declared
    // size unchanged.
    Plane<T> src(std::max(c.src.width, 1), std::max(c.src.height, 1));
    // Samples up to 100: no result of any kind reaches kUntouched.
    src.Random(7, 100);
    Plane<T> dst(std::max(c.dst.width, 1), std::max(c.dst.height, 1));
    dst.Fill(kUntouched);
    // The raw form takes pointers, steps and sizes separately, which is what allows a null pointer
    // or a declared size that differs from the plane behind it.
    const PrimStatus status = resize_test::ResizeRaw<T>(level, c.nullSrc ? nullptr : src.Origin(), c.src, src.Step(),
                                                        c.roi, c.nullDst ? nullptr : dst.Origin(), dst.Step(), c.dst,
                                                        c.fx, c.fy, c.kind);
    ASSERT_EQ(status, c.status);
    for (std::int32_t y = 0; y < dst.Height(); ++y) {
        for (std::int32_t x = 0; x < dst.Width(); ++x) {
            // Compares both ways: a sample inside the written area that still holds the marker
            // fails, and so does a changed sample outside it. With an empty written size, inside
            // is false everywhere.
            const bool inside = x < c.written.width && y < c.written.height;
            ASSERT_EQ(dst.At(x, y) != kUntouched, inside) << "x " << x << " y " << y;
        }
    }
    // The outside-region warning also takes this path, since it too must leave the destination
    // alone. Only successful rows go on to the value comparison, so the clipping below can rely on
    // a region that starts inside the source.
    if (status != PRIM_OK) {
        EXPECT_TRUE(std::all_of(dst.Storage().begin(), dst.Storage().end(), [](T v) { return v == kUntouched; }));
        return;
    }
    const PrimInterpolation served = c.servedAs != 0 ? c.servedAs : c.kind;
    // Repeats the clipping for the expected plane. Subtracting the start from the source size
    // avoids the sum x + width, which would overflow for the row with x 90 and width 0x7FFFFFF0;
    // there 100 - 90 = 10 columns remain, and factor 2 gives the 20 written ones.
    PrimRect clipped = c.roi;
    clipped.width = std::min<std::int64_t>(clipped.width, c.src.width - clipped.x);
    clipped.height = std::min<std::int64_t>(clipped.height, c.src.height - clipped.y);
    // The factors are passed on unchanged even when the request cuts the output short: the 5 x 3
    // row must equal the top-left corner of the full enlargement, not a resize squeezed into 5 x
    // 3.
    const Plane<T> want = Expected(src, clipped, c.written.width, c.written.height, c.fx, c.fy, served);
    for (std::int32_t y = 0; y < c.written.height; ++y) {
        for (std::int32_t x = 0; x < c.written.width; ++x) {
            ASSERT_EQ(dst.At(x, y), want.At(x, y)) << "x " << x << " y " << y << " as " << KindName(served);
        }
    }
}

}  // namespace

TEST(ResizeEntries, ContractAtEveryLevel) {
    for (int level : RunnableLevels()) {
        for (const ContractCase& c : kContract) {
            RunContract<std::uint8_t>(c, level);
            RunContract<std::uint16_t>(c, level);
        }
    }
}

// Calls the two public functions without choosing a level, which shows that each reaches a working
// implementation for its sample width. With factor 2 the last destination sample, 7 in both
// directions, must come from source sample 3, so a wrong step or size shows up in the far corner.
TEST(ResizeEntries, PublicEntriesDispatch) {
    Plane<std::uint8_t> src8(4, 4);
    src8.Random(1, 255);
    Plane<std::uint8_t> dst8(8, 8);
    EXPECT_EQ(prim_resize_8u_c1(src8.Origin(), src8.Size(), src8.Step(), {0, 0, 4, 4}, dst8.Origin(), dst8.Step(),
                                dst8.Size(), 2, 2, PRIM_INTER_NEAREST),
              PRIM_OK);
    EXPECT_EQ(dst8.At(7, 7), src8.At(3, 3));
    Plane<std::uint16_t> src16(4, 4);
    src16.Random(2, 65535);
    Plane<std::uint16_t> dst16(8, 8);
    EXPECT_EQ(prim_resize_16u_c1(src16.Origin(), src16.Size(), src16.Step(), {0, 0, 4, 4}, dst16.Origin(),
                                 dst16.Step(), dst16.Size(), 2, 2, PRIM_INTER_NEAREST),
              PRIM_OK);
    EXPECT_EQ(dst16.At(7, 7), src16.At(3, 3));
    // The 16-bit entry must also hand back an error status, not just success.
    EXPECT_EQ(prim_resize_16u_c1(nullptr, src16.Size(), src16.Step(), {0, 0, 4, 4}, dst16.Origin(), dst16.Step(),
                                 dst16.Size(), 2, 2, PRIM_INTER_NEAREST),
              PRIM_ERR_NULL_POINTER);
}

// ---- results at every level ----

namespace {

struct Shape {
    PrimSize src;
    PrimRect roi;
    double fx, fy;
};

// Each region lies inside its source, so no clipping takes part here and the scaled region alone
// sets the output size. The factors mix enlarging and reducing, also within one shape: 3.1 across
// with 0.9 down turns 5 x 6 into 15 x 5. No source is under 4 in either direction, which keeps
// cubic from falling back to linear.
const Shape kShapes[] = {
    {{37, 23}, {0, 0, 37, 23}, 2, 2},        // the Bayer enlargement
    {{37, 23}, {3, 2, 20, 15}, 1.7, 2.3},    // a region inside the image
    {{64, 50}, {0, 0, 64, 50}, 0.3, 0.45},   // reduction skipping rows
    {{64, 50}, {5, 7, 59, 43}, 0.5, 0.19},   // reduction by more than four rows
    {{5, 6}, {0, 0, 5, 6}, 3.1, 0.9},        // smallest cubic-capable source
    {{29, 11}, {27, 9, 2, 2}, 4.5, 6},       // a region in the last corner
    {{19, 4}, {0, 0, 19, 4}, 1.42, 1},       // widths with every remainder
    {{40, 33}, {1, 1, 17, 31}, 0.999, 1.0001},
};

constexpr PrimInterpolation kKinds[] = {PRIM_INTER_NEAREST, PRIM_INTER_LINEAR, PRIM_INTER_CUBIC};

// Works out the written extent as the tests expect it. The small addend keeps a product that
// rounding left just under a whole number from losing a column; 1.7 * 20 gives 34 and 2.3 * 15 =
// 34.5 is cut to 34. Anything below 1 becomes 1, without the refusal that very small factors get
// from the resize itself, so callers must pass factors that the resize accepts.
std::int32_t ScaledExtent(double f, std::int32_t extent) {
    const double v = f * extent + 1e-7;
    return v < 1 ? 1 : static_cast<std::int32_t>(v);
}

// Destination of a shape with a guard column and row around what is written.
template <class T>
Plane<T> RunShape(int level, const Plane<T>& src, const Shape& s, PrimInterpolation kind) {
    Plane<T> dst(ScaledExtent(s.fx, s.roi.width) + 1, ScaledExtent(s.fy, s.roi.height) + 1);
    dst.Fill(kUntouched);
    // EXPECT is used because the function returns a plane, and the ASSERT macros need a function
    // returning void.
    EXPECT_EQ(Resize(level, src, s.roi, dst, s.fx, s.fy, kind), PRIM_OK);
    // The request is one larger than the scaled size in both directions: the
    // last column and row stay as they were.
    for (std::int32_t y = 0; y < dst.Height(); ++y) EXPECT_EQ(dst.At(dst.Width() - 1, y), kUntouched);
    for (std::int32_t x = 0; x < dst.Width(); ++x) EXPECT_EQ(dst.At(x, dst.Height() - 1), kUntouched);
    return dst;
}

// Runs every shape with rows stored top-down and bottom-up, for each kind. Each level is compared
// with the independently computed plane and not with level 0, so an error shared by all levels is
// still found. Level 0 must match it exactly, cubic included.
template <class T>
void CheckShapesAtEveryLevel(std::uint32_t maxValue) {
    for (const Shape& s : kShapes) {
        for (bool bottomUp : {false, true}) {
            Plane<T> src(s.src.width, s.src.height, 5, bottomUp);
            // The seed depends only on the source size, so a failing shape sees the same samples
            // on the next run and in both row orders.
            src.Random(s.src.width * 131 + s.src.height, maxValue);
            for (PrimInterpolation kind : kKinds) {
                SCOPED_TRACE(KindName(kind) + " source " + std::to_string(s.src.width) + "x" +
                             std::to_string(s.src.height) + " factors " + std::to_string(s.fx) + " " +
                             std::to_string(s.fy) + (bottomUp ? " bottom-up" : ""));
                const Plane<T> reference = RunShape(0, src, s, kind);
                // Taking 1 off each extent removes the guard column and row, which leaves just the
                // part that was written.
                const Plane<T> want = Expected(src, s.roi, reference.Width() - 1, reference.Height() - 1, s.fx, s.fy, kind);
                for (int level : RunnableLevels()) {
                    // Level 0 has already run for the size, so its result is used again.
                    const Plane<T> got = level == 0 ? reference : RunShape(level, src, s, kind);
                    for (std::int32_t y = 0; y < want.Height(); ++y) {
                        for (std::int32_t x = 0; x < want.Width(); ++x) {
                            const int diff = std::abs(int{got.At(x, y)} - int{want.At(x, y)});
                            // Levels 1 to 4 compute cubic in single precision.
                            const int allowed = kind == PRIM_INTER_CUBIC && level > 0 ? 1 : 0;
                            ASSERT_LE(diff, allowed) << "level " << level << " x " << x << " y " << y;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace

TEST(ResizeLevels, EightBitResultsAtEveryLevel) { CheckShapesAtEveryLevel<std::uint8_t>(255); }

TEST(ResizeLevels, SixteenBitResultsAtEveryLevel) { CheckShapesAtEveryLevel<std::uint16_t>(65535); }

// At factor 1 each destination sample falls exactly on a source sample, so interpolation must
// return it unchanged. No difference of 1 is allowed here, even for cubic at the higher levels.
// The three regions are the whole image, an inner part, and one that ends in the last corner (12 +
// 8 = 20, 9 + 6 = 15).
TEST(ResizeLevels, FactorOneReproducesTheRegion) {
    const PrimRect regions[] = {{0, 0, 20, 15}, {2, 3, 10, 8}, {12, 9, 8, 6}};
    for (int level : RunnableLevels()) {
        for (PrimInterpolation kind : {PRIM_INTER_LINEAR, PRIM_INTER_CUBIC}) {
            for (const PrimRect& roi : regions) {
                SCOPED_TRACE("level " + std::to_string(level) + " " + KindName(kind) + " x " + std::to_string(roi.x));
                Plane<std::uint8_t> src8(20, 15);
                src8.Random(3, 255);
                Plane<std::uint8_t> dst8(roi.width, roi.height);
                ASSERT_EQ(Resize(level, src8, roi, dst8, 1.0, 1.0, kind), PRIM_OK);
                Plane<std::uint16_t> src16(20, 15);
                src16.Random(4, 65535);
                Plane<std::uint16_t> dst16(roi.width, roi.height);
                ASSERT_EQ(Resize(level, src16, roi, dst16, 1.0, 1.0, kind), PRIM_OK);
                for (std::int32_t y = 0; y < roi.height; ++y) {
                    for (std::int32_t x = 0; x < roi.width; ++x) {
                        ASSERT_EQ(dst8.At(x, y), src8.At(roi.x + x, roi.y + y)) << x << "," << y;
                        ASSERT_EQ(dst16.At(x, y), src16.At(roi.x + x, roi.y + y)) << x << "," << y;
                    }
                }
            }
        }
    }
}

// Destination rows that overlap (a step shorter than the row, zero, or
// negative and shorter) are written one after another at every level: the
// memory ends as level 0 leaves it.
template <class T>
void CheckOverlappingRows(std::uint32_t maxValue) {
    // The origin sits in the middle of 144 samples so that steps of either sign stay inside. With
    // step 5 the last row starts at 72 + 11 * 5 = 127 and ends before 143; with step -5 it starts
    // at 72 - 55 = 17. Changing the output size or the steps means working this out again.
    constexpr std::int32_t kOutW = 16, kOutH = 12, kOrigin = 72;
    Plane<T> src(8, 6);
    src.Random(21, maxValue);
    // Each row holds 16 samples, so a step of 5 or -5 makes neighbouring rows share 11, and a step
    // of 0 puts all twelve rows in the same place. The final memory therefore depends on the order
    // in which rows are written.
    for (std::int32_t stepSamples : {0, 5, -5}) {
        for (PrimInterpolation kind : kKinds) {
            SCOPED_TRACE(KindName(kind) + " destination step " + std::to_string(stepSamples) + " samples, " +
                         std::to_string(8 * sizeof(T)) + "u");
            const std::int32_t step = stepSamples * static_cast<std::int32_t>(sizeof(T));
            std::vector<T> reference;
            for (int level : RunnableLevels()) {
                std::vector<T> memory(2 * kOrigin, T(kUntouched));
                ASSERT_EQ(resize_test::ResizeRaw<T>(level, src.Origin(), src.Size(), src.Step(), {0, 0, 8, 6},
                                                    memory.data() + kOrigin, step, {kOutW, kOutH}, 2, 2, kind),
                          PRIM_OK);
                // Relies on RunnableLevels() giving level 0 first; otherwise a higher level would
                // be compared with an empty vector and fail.
                if (level == 0) {
                    reference = memory;
                } else {
                    // The comparison is exact for cubic too, although the shape tests allow the
                    // higher levels a difference of 1. Other factors or samples could bring in
                    // such a rounding difference, which would look like a wrong write order.
                    EXPECT_EQ(memory, reference) << "level " << level;
                }
            }
        }
    }
}

TEST(ResizeLevels, OverlappingDestinationRowsEndAsAtLevelZero) {
    CheckOverlappingRows<std::uint8_t>(255);
    CheckOverlappingRows<std::uint16_t>(65535);
}

// ---- exact values ----

namespace {

struct ValueCase {
    const char* name;
    std::vector<std::uint16_t> row;  // one source row, repeated on every source row
    // Chosen so that the kind under test is really the one that runs: a source under 4 rows high
    // turns cubic into linear, and one of a single row turns linear into nearest. Hence 4 rows for
    // cubic, 2 for linear, and 1 is enough for nearest.
    std::int32_t rows;
    double fx;
    PrimInterpolation kind;
    std::int32_t column;  // destination column looked at
    // Two results are needed because the 8-bit run caps its input at 255 and its output range ends
    // earlier than the 16-bit one.
    std::uint16_t want8, want16;
};

// At factor 1.75 a row of 4 becomes 7 columns, and column 3 lies midway between source columns 1
// and 2. The cubic weights there are -1/16, 9/16, 9/16, -1/16. So {0, 100, 100, 0} gives 112.5,
// rounded to 113, and {255, 255, 255, 0} gives 270.9, which is 271 in 16 bits but capped at 255 in
// 8. The nearest rows follow (column + 0.5) / factor, cut to a whole number and held inside the
// row: 2.5 / 0.5 = 5 picks the value 10.
const ValueCase kValues[] = {
    {"linear half carried upward", {10, 11}, 2, 1.5, PRIM_INTER_LINEAR, 1, 11, 11},
    {"linear last column of a region at the edge", {3, 9, 27, 81}, 2, 2.0, PRIM_INTER_LINEAR, 7, 81, 81},
    {"linear 16u at the maximum", {65535, 65535, 65535}, 2, 1.7, PRIM_INTER_LINEAR, 2, 255, 65535},
    {"nearest factor 2", {5, 6, 7, 8}, 1, 2.0, PRIM_INTER_NEAREST, 3, 6, 6},
    {"nearest factor 0.5", {5, 6, 7, 8, 9, 10}, 1, 0.5, PRIM_INTER_NEAREST, 2, 10, 10},
    {"nearest factor 0.05 stays inside", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, 0.05, PRIM_INTER_NEAREST, 0, 10, 10},
    {"cubic overshoot", {0, 100, 100, 0}, 4, 1.75, PRIM_INTER_CUBIC, 3, 113, 113},
    {"cubic undershoot", {255, 0, 0, 255}, 4, 1.75, PRIM_INTER_CUBIC, 3, 0, 0},
    {"cubic exact half", {0, 0, 100, 100}, 4, 1.75, PRIM_INTER_CUBIC, 3, 50, 50},
    {"cubic half rounds up", {0, 0, 255, 255}, 4, 1.75, PRIM_INTER_CUBIC, 3, 128, 128},
    {"cubic 8u above 255", {255, 255, 255, 0}, 4, 1.75, PRIM_INTER_CUBIC, 3, 255, 271},
    {"cubic 16u above 65535", {0, 65535, 65535, 0}, 4, 1.75, PRIM_INTER_CUBIC, 3, 255, 65535},
    {"cubic first column", {40, 7, 90, 3}, 4, 1.75, PRIM_INTER_CUBIC, 0, 40, 40},
    {"cubic last column", {40, 7, 90, 3}, 4, 1.75, PRIM_INTER_CUBIC, 6, 3, 3},
};

template <class T>
void CheckValue(const ValueCase& c, int level) {
    const auto width = static_cast<std::int32_t>(c.row.size());
    Plane<T> src(width, c.rows);
    for (std::int32_t y = 0; y < c.rows; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Capping keeps a value such as 65535 at the 8-bit maximum explicitly, instead of
            // leaving it to the cast, which would drop the high bits.
            src.At(x, y) = static_cast<T>(sizeof(T) == 1 ? std::min<std::uint16_t>(c.row[x], 255) : c.row[x]);
        }
    }
    Plane<T> dst(ScaledExtent(c.fx, width), c.rows);
    ASSERT_EQ(Resize(level, src, {0, 0, width, c.rows}, dst, c.fx, 1.0, c.kind), PRIM_OK);
    // All source rows are equal and the vertical factor is 1, so every destination row must show
    // the same value. A mistake in the vertical pass or in a single row shows up here.
    for (std::int32_t y = 0; y < c.rows; ++y) {
        EXPECT_EQ(dst.At(c.column, y), sizeof(T) == 1 ? c.want8 : c.want16)
            << c.name << " level " << level << " " << 8 * sizeof(T) << "u row " << y;
    }
}

}  // namespace

TEST(ResizeLevels, ExactValues) {
    for (int level : RunnableLevels()) {
        for (const ValueCase& c : kValues) {
            CheckValue<std::uint8_t>(c, level);
            CheckValue<std::uint16_t>(c, level);
        }
    }
}

// ---- every slot: layouts, planes and float samples through the cores ----

namespace {

// Indexed by level number, so the order of the entries matters, and a level above 4 from
// RunnableLevels() would read past the end.
constexpr PrimResizeCoreFn* kCores[] = {prim_resize_core_generic, prim_resize_core_sse, prim_resize_core_sse2,
                                        prim_resize_core_sse3, prim_resize_core_ssse3};

struct LayoutCase {
    const char* name;
    // Distance from one pixel to the next in samples. It can exceed the number of samples written:
    // "c3 of c4" moves on by 4 but writes 3, leaving the fourth alone.
    std::int32_t channels;
    PrimLayout layout;
    bool planar;
    int planes;  // planar: plane count; interleaved: samples written per pixel
};

const LayoutCase kLayouts[] = {
    {"c1", 1, 1, false, 1}, {"c3", 3, 3, false, 3}, {"c3 of c4", 4, 3, false, 3},
    {"c4", 4, 4, false, 4}, {"three planes", 1, 3, true, 3}, {"four planes", 1, 4, true, 4},
};

constexpr std::int32_t kSrcW = 23, kSrcH = 17;
// Leaves unused source on all four sides (2 columns left and right, 1 row above and below), so
// ignoring the region offset or reading the whole image gives different samples.
constexpr PrimRect kRoi{2, 1, 19, 15};
// 37 destination columns: the vector passes end in a tail in every layout.
constexpr double kFx = 1.95, kFy = 0.7;

// Interleaved images as one block; planar images as `planes` blocks.
template <class T>
struct Images {
    std::int32_t width, height, pitch;  // pitch in samples
    // Owns the sample memory that both pointer lists refer to. Moving the struct keeps those
    // pointers valid, but a copy would still point into the blocks of the original.
    std::vector<std::vector<T>> blocks;
    std::vector<const void*> srcPointers;
    std::vector<void*> dstPointers;
};

// Builds either a random source or a destination filled with the marker; the seed matters only for
// the former. The generator has a fixed algorithm, so a seed gives the same image on every run.
template <class T>
Images<T> MakeImages(const LayoutCase& l, std::int32_t w, std::int32_t h, std::uint32_t seed, bool random) {
    // Two spare samples end each row. An interleaved c4 destination 37 pixels wide has a pitch of
    // 37 * 4 + 2 = 150, a planar one 39. In destinations the spare samples hold the marker, so a
    // kernel writing past the row end is noticed.
    Images<T> im{w, h, (l.planar ? w : w * l.channels) + 2, {}, {}, {}};
    std::mt19937 rng(seed);
    for (int b = 0; b < (l.planar ? l.planes : 1); ++b) {
        std::vector<T> block(static_cast<std::size_t>(im.pitch) * h);
        for (T& v : block) {
            if constexpr (sizeof(T) == 4) {
                // Random floats run from 0 to 255.99 in steps of 0.01. The fixed 171 equals the
                // integer marker, so T(kUntouched) compares equal for float as well.
                v = random ? static_cast<float>(rng() % 25600) / 100.0f : 171.0f;
            } else {
                v = static_cast<T>(random ? rng() % (sizeof(T) == 1 ? 256 : 65536) : kUntouched);
            }
        }
        im.blocks.push_back(std::move(block));
    }
    for (auto& b : im.blocks) {
        im.srcPointers.push_back(b.data());
        im.dstPointers.push_back(b.data());
    }
    return im;
}

// Calls one level's core directly, which gives access to layouts, planes and float samples.
// Pitches are kept in samples and turned into bytes here.
template <class T>
PrimStatus RunCore(int level, const LayoutCase& l, PrimSampleType type, PrimInterpolation kind, Images<T>& src,
                   Images<T>& dst) {
    const std::int32_t bytes = static_cast<std::int32_t>(sizeof(T));
    // A planar image is handed over as an array of plane pointers, an interleaved one as a pointer
    // to its samples. The cast gives both branches of the conditional the same type.
    const void* s = l.planar ? static_cast<const void*>(src.srcPointers.data()) : src.blocks[0].data();
    void* d = l.planar ? static_cast<void*>(dst.dstPointers.data()) : dst.blocks[0].data();
    return kCores[level](s, kSrcW, kSrcH, src.pitch * bytes, kRoi.x, kRoi.y, kRoi.width, kRoi.height, d,
                         dst.pitch * bytes, dst.width, dst.height, kFx, kFy, 0.0, 0.0, l.channels, l.layout, type,
                         l.planar ? 1 : 0, kind);
}

// Proves the layouts in two stages. Level 0 is checked first, by splitting an interleaved image
// into single planes, resizing each one alone and comparing. The other levels are then compared
// with level 0. The output is 37 x 10, from 1.95 * 19 = 37.05 and 0.7 * 15 = 10.5.
template <class T>
void CheckLayouts(PrimSampleType type) {
    const std::int32_t outW = ScaledExtent(kFx, kRoi.width), outH = ScaledExtent(kFy, kRoi.height);
    for (const LayoutCase& l : kLayouts) {
        for (PrimInterpolation kind : kKinds) {
            SCOPED_TRACE(std::string(l.name) + " " + KindName(kind) + " type " + std::to_string(type));
            Images<T> src = MakeImages<T>(l, kSrcW, kSrcH, 11, true);
            Images<T> reference = MakeImages<T>(l, outW, outH, 0, false);
            ASSERT_EQ(RunCore(0, l, type, kind, src, reference), PRIM_OK);

            // Level 0: every sample of an interleaved pixel as its own plane.
            if (!l.planar) {
                const LayoutCase one{"plane", 1, 1, false, 1};
                for (std::int32_t k = 0; k < l.channels; ++k) {
                    Images<T> plane = MakeImages<T>(one, kSrcW, kSrcH, 0, false);
                    for (std::int32_t y = 0; y < kSrcH; ++y) {
                        for (std::int32_t x = 0; x < kSrcW; ++x) {
                            // Picks sample k of each pixel. The two images have different pitches,
                            // so each index uses its own.
                            plane.blocks[0][y * plane.pitch + x] = src.blocks[0][y * src.pitch + x * l.channels + k];
                        }
                    }
                    Images<T> planeOut = MakeImages<T>(one, outW, outH, 0, false);
                    ASSERT_EQ(RunCore(0, one, type, kind, plane, planeOut), PRIM_OK);
                    for (std::int32_t y = 0; y < outH; ++y) {
                        for (std::int32_t x = 0; x < outW; ++x) {
                            const T got = reference.blocks[0][y * reference.pitch + x * l.channels + k];
                            // Samples past the layout's count keep their value.
                            const T want = k < l.planes ? planeOut.blocks[0][y * planeOut.pitch + x] : T(kUntouched);
                            ASSERT_EQ(got, want) << "sample " << k << " x " << x << " y " << y;
                        }
                    }
                }
            }

            for (int level : RunnableLevels()) {
                if (level == 0) continue;
                Images<T> got = MakeImages<T>(l, outW, outH, 0, false);
                ASSERT_EQ(RunCore(level, l, type, kind, src, got), PRIM_OK);
                // Goes through whole blocks, spare samples at the row ends included, not just the
                // pixels.
                for (std::size_t b = 0; b < got.blocks.size(); ++b) {
                    for (std::size_t i = 0; i < got.blocks[b].size(); ++i) {
                        // A double holds each of the three sample types exactly, so the
                        // subtraction adds no error of its own and cannot wrap.
                        const double g = got.blocks[b][i], r = reference.blocks[b][i];
                        double allowed = 0;
                        if (sizeof(T) == 4 && kind != PRIM_INTER_NEAREST) {
                            // The allowance grows with the value, 0.02 at 200, and stays at 0.0001
                            // for values up to 1. Nearest only copies samples, so it must match
                            // exactly even for float.
                            allowed = 1e-4 * std::max(1.0, std::abs(r));  // single-precision rounding
                        } else if (kind == PRIM_INTER_CUBIC) {
                            allowed = 1;
                        }
                        ASSERT_LE(std::abs(g - r), allowed) << "level " << level << " block " << b << " index " << i;
                    }
                }
            }
        }
    }
}

}  // namespace

TEST(ResizeCore, EveryLayoutAndSampleTypeAtEveryLevel) {
    CheckLayouts<std::uint8_t>(PRIM_SAMPLE_8U);
    CheckLayouts<std::uint16_t>(PRIM_SAMPLE_16U);
    CheckLayouts<float>(PRIM_SAMPLE_32F);
}

TEST(ResizeCore, SixTapSlotsAreEmptyAndTheOthersFilled) {
    const PrimResizeKernelTable* tables[] = {&prim_resize_kernels_generic, &prim_resize_kernels_sse,
                                             &prim_resize_kernels_sse2, &prim_resize_kernels_sse3,
                                             &prim_resize_kernels_ssse3};
    for (const PrimResizeKernelTable* t : tables) {
        for (auto* k : t->nearest) EXPECT_NE(k, nullptr);
        for (auto* k : t->linear) EXPECT_NE(k, nullptr);
        for (auto* k : t->cubic) EXPECT_NE(k, nullptr);
        // Empty six-tap slots go together with the contract rows that expect kind 16 to be
        // refused. Filling the slots without changing those rows, or the reverse, breaks one of
        // the two tests.
        for (const void* k : t->sixTap) EXPECT_EQ(k, nullptr);
    }
    // Level 1 copies with level 0's nearest kernels; levels 3 and 4 share level 2's c4 kernels.
    EXPECT_EQ(prim_resize_kernels_sse.nearest, prim_resize_kernels_generic.nearest);
    EXPECT_EQ(prim_resize_kernels_ssse3.nearest[6], prim_resize_kernels_sse2.nearest[6]);
    EXPECT_EQ(prim_resize_kernels_sse3.nearest[3], prim_resize_kernels_ssse3.nearest[3]);
}

// ---- work memory ----

TEST(ResizeCore, EveryAllocationFailureFreesWhatWasTakenAndWritesNothing) {
    // Position tables (2), weight tables (2) and row buffers (2 linear, 4 cubic).
    const std::pair<PrimInterpolation, int> kinds[] = {
        {PRIM_INTER_NEAREST, 2}, {PRIM_INTER_LINEAR, 6}, {PRIM_INTER_CUBIC, 8}};
    Plane<std::uint8_t> src(12, 10);
    src.Random(9, 100);
    // Stays in place for all the loops below, so every resize in this test takes its work memory
    // from the counting heap.
    prim::ScopedAllocHooks hooks(resize_test::kCountingHooks);
    for (int level : RunnableLevels()) {
        for (const auto& [kind, count] : kinds) {
            // Zero means no request fails and gives the baseline count; 1 up to the count makes
            // that one request fail, so each possible stopping point is visited once.
            for (int failAt = 0; failAt <= count; ++failAt) {
                SCOPED_TRACE("level " + std::to_string(level) + " " + KindName(kind) + " failing request " +
                             std::to_string(failAt));
                // The counters are static and keep their values between runs, so they are reset
                // before each resize.
                CountingHeap::requests = CountingHeap::live = 0;
                CountingHeap::failAt = failAt;
                Plane<std::uint8_t> dst(24, 20);
                dst.Fill(kUntouched);
                const PrimStatus status = Resize(level, src, {0, 0, 12, 10}, dst, 2, 2, kind);
                // Checked after success and failure alike: whatever was taken has to be given back
                // on both paths.
                EXPECT_EQ(CountingHeap::live, 0);
                if (failAt == 0) {
                    EXPECT_EQ(status, PRIM_OK);
                    EXPECT_EQ(CountingHeap::requests, count);
                } else {
                    EXPECT_EQ(status, PRIM_ERR_NO_MEMORY);
                    // Equality means that the resize stops at the first failed request and does
                    // not ask for more memory. For linear with the third request failing, exactly
                    // 3 requests are seen.
                    EXPECT_EQ(CountingHeap::requests, failAt);
                    EXPECT_TRUE(std::all_of(dst.Storage().begin(), dst.Storage().end(),
                                            [](std::uint8_t v) { return v == kUntouched; }));
                }
            }
        }
    }
}

namespace {

// A request above 256 MiB gets a block just large enough for its header: the
// resize must fail before it writes such a table.
void* SmallForHuge(std::size_t n) { return std::malloc(n > (std::size_t{1} << 28) ? kPrimBlockOverhead + 64 : n); }
// Only the first hook differs from the standard functions. Its short blocks still come from
// std::malloc, so std::free can release them.
const PrimAllocHooks kSmallForHugeHooks{&SmallForHuge, &std::calloc, &std::realloc, &std::free};

}  // namespace

// A work table of more than 2^31 - 1 elements is refused as memory that
// cannot be had; its count never wraps through 32 bits into a short block.
TEST(ResizeCore, WorkTablesBeyond32BitsAreNoMemory) {
    struct Case {
        const char* name;
        std::int32_t channels;
        PrimLayout layout;
        PrimInterpolation kind;
        std::int32_t width;
    };
    // The first case needs 4 * 2^30 + 16 elements, which 32 bits would shorten to 16. The second
    // needs 2 * (2^30 + 1) = 2^31 + 2, just past the largest signed 32-bit number.
    const Case cases[] = {
        {"four samples: cubic row buffers of 4m + 16", 4, 4, PRIM_INTER_CUBIC, 1 << 30},
        {"one sample: linear weight pairs of 2m", 1, 1, PRIM_INTER_LINEAR, (1 << 30) + 1},
    };
    std::vector<std::uint8_t> src(8 * 8 * 4, 1);
    // Far smaller than the requested width. That does no harm only because the call has to fail
    // before it writes a sample.
    std::vector<std::uint8_t> dst(64, kUntouched);
    prim::ScopedAllocHooks hooks(kSmallForHugeHooks);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The factor width / 8 makes the 8 source columns scale to the full requested width, so
        // the scaled size does not cut the request down to something that fits. Down the image, 8
        // * 0.125 leaves one row.
        EXPECT_EQ(prim_resize_core_generic(src.data(), 8, 8, 8 * c.channels, 0, 0, 8, 8, dst.data(), 64, c.width, 1,
                                           c.width / 8.0, 0.125, 0.0, 0.0, c.channels, c.layout, PRIM_SAMPLE_8U, 0,
                                           c.kind),
                  PRIM_ERR_NO_MEMORY);
    }
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](std::uint8_t v) { return v == kUntouched; }));
}

// ---- row cache of the kernels ----

namespace {

// Records the source row of every row pass; blends do nothing.
struct PassLog {
    // The passes are given to the kernel as template arguments and are plain functions without
    // state of their own, so the log has to be static. It must be cleared before each kernel call.
    static inline std::vector<const std::uint8_t*> rows;
};
void LogRow(const std::uint8_t* s, std::int32_t, const std::int32_t*, const std::uint16_t*, std::uint16_t*) {
    PassLog::rows.push_back(s);
}
void LogRowC3(const std::uint8_t* s, std::int32_t, std::int32_t, const std::int32_t*, const std::uint16_t*,
              std::uint16_t*) {
    PassLog::rows.push_back(s);
}
void NoBlend(std::uint8_t*, std::int32_t, std::uint16_t, const std::uint16_t*, const std::uint16_t*) {}
void LogCubicRow(const std::uint8_t* s, std::int32_t, const std::int32_t*, const float*, float*) {
    PassLog::rows.push_back(s);
}
void LogCubicRowC3(const std::uint8_t* s, std::int32_t, std::int32_t, const std::int32_t*, const float*, float*) {
    PassLog::rows.push_back(s);
}
void NoCubicBlend(std::uint8_t*, std::int32_t, float, const float*, const float*, const float*, const float*) {}

// Each row pass slot logs, whichever one the kernel picks for a layout, so no pass can go
// unnoticed.
constexpr PrimLinearPasses<std::uint8_t> kLoggedLinear{LogRow, LogRowC3, LogRow, NoBlend, NoBlend};
constexpr PrimCubicPasses<std::uint8_t> kLoggedCubic{LogCubicRow, LogCubicRowC3, LogCubicRow, NoCubicBlend,
                                                     NoCubicBlend};

struct CacheCase {
    const char* name;
    PrimInterpolation kind;
    std::vector<std::int32_t> baseRows;  // per destination row
    std::vector<std::int32_t> passed;    // source rows passed, in order
};

// For base row b, linear needs rows b and b + 1, cubic b - 1 to b + 2. The first window is passed
// from top to bottom, later ones add only the missing rows, starting at the bottom. Cubic going
// from base 1 to 3 has rows 0 to 3 and needs 2 to 5, so it keeps 2 and 3 and passes 5, then 4.
// After a jump to base 6 nothing can be kept, and 8, 7, 6, 5 follow.
const CacheCase kCache[] = {
    {"linear, one destination row", PRIM_INTER_LINEAR, {2}, {2, 3}},
    {"linear x2: every row once", PRIM_INTER_LINEAR, {0, 0, 1, 1, 2, 2, 3}, {0, 1, 2, 3, 4}},
    {"linear reduction re-passes both rows", PRIM_INTER_LINEAR, {0, 3, 6}, {0, 1, 4, 3, 7, 6}},
    {"cubic, one destination row", PRIM_INTER_CUBIC, {2}, {1, 2, 3, 4}},
    {"cubic x2: every row once", PRIM_INTER_CUBIC, {1, 1, 2, 2, 3}, {0, 1, 2, 3, 4, 5}},
    {"cubic advance of two", PRIM_INTER_CUBIC, {1, 3}, {0, 1, 2, 3, 5, 4}},
    {"cubic advance of five re-passes all four", PRIM_INTER_CUBIC, {1, 6}, {0, 1, 2, 3, 8, 7, 6, 5}},
};

}  // namespace

TEST(ResizeKernels, SourceRowsArePassedOnlyWhenTheyEnterTheWindow) {
    constexpr std::int32_t kRows = 12, kPitch = 8;
    // The sample values do not matter, because the logging passes record addresses only. Twelve
    // rows are enough for the highest one asked for, row 8.
    std::vector<std::uint8_t> src(kRows * kPitch);
    std::uint8_t dst[16] = {};
    std::uint16_t buffers[2][8] = {};
    float cubicBuffers[4][8] = {};
    const std::int32_t cols[1] = {1};
    const std::uint16_t weights[16] = {};
    const float positions[16] = {};
    for (const CacheCase& c : kCache) {
        for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bottomUp ? " bottom-up" : ""));
            // Bottom-up: image row r is stored at memory row kRows - 1 - r.
            const std::int32_t step = bottomUp ? -kPitch : kPitch;
            const std::uint8_t* origin = src.data() + (bottomUp ? (kRows - 1) * kPitch : 0);
            std::vector<std::int32_t> offsets;
            // Offsets are in bytes from the origin and are negative for bottom-up images.
            for (std::int32_t r : c.baseRows) offsets.push_back(r * step);
            const auto height = static_cast<std::int32_t>(offsets.size());
            PassLog::rows.clear();
            if (c.kind == PRIM_INTER_LINEAR) {
                prim::resize::ORVA_LEVEL_NS::LinearKernel<std::uint8_t, kLoggedLinear>(
                    origin, dst, step, 0, 1, height, offsets.data(), cols, weights, weights,
                    buffers[0], buffers[1], 1, 1);
            } else {
                prim::resize::ORVA_LEVEL_NS::CubicKernel<std::uint8_t, kLoggedCubic>(
                    origin, dst, step, 0, 1, height, offsets.data(), cols, positions, positions,
                    cubicBuffers[0], cubicBuffers[1], cubicBuffers[2], cubicBuffers[3], 1, 1);
            }
            std::vector<std::int32_t> passed;
            // Turns addresses back into image rows. In a bottom-up image both the distance and the
            // step are negative, so row 3 gives -24 / -8 = 3 and the same expected list serves
            // both row orders.
            for (const std::uint8_t* row : PassLog::rows) passed.push_back(static_cast<std::int32_t>(row - origin) / step);
            EXPECT_EQ(passed, c.passed);
        }
    }
}
