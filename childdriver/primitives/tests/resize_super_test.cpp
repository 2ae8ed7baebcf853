// Area-averaging reduction (kind 8): the core's checks, sizes and kernel
// choice, the reference kernels' worked examples, and every level against an
// area average computed here from the covered area of each source pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "childdriver/primitives/alloc_hooks.h"
#include "childdriver/primitives/prim_types.h"
#include "childdriver/primitives/resize_super.h"
#include "childdriver/primitives/tests/prim_test_support.h"
#include "childdriver/primitives/tests/resize_test_support.h"

using prim_test::RunnableLevels;
using resize_test::Plane;
using resize_test::Resize;

namespace {

// NaN fails every ordered comparison, so a factor check that only rejects values at or below zero
// would let it through. The core table therefore has a row for it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Destinations are filled with this value before a call, so a cell that still holds it afterwards
// was not written. In 16-bit planes it is stored as 0x00AB.
constexpr std::uint8_t kUntouched = 0xAB;
// Slightly above 1/3, so its reciprocal is 2.9999999105930355 rather than 3. Footprints drift a
// little to the left with each destination pixel, which the weight table below spells out.
constexpr double kThird = 0.3333333432674408;  // 1/3 in single precision, widened

// ---- the core, over a table of recording kernels ----

struct KernelCall {
    // Drives the status that Record returns as well as counting, so g_call has to be reset before
    // every core call. A stale count would move the failing call.
    int count = 0;
    char layout = 0;  // '1', 'n' or '4'
    int sampleBytes = 0;
    std::vector<const void*> srcs;
    std::vector<void*> dsts;
    std::int32_t widthUsed = 0, dstWidth = 0, dstHeight = 0, channels = 0, heightUsed = 0;
    double xRatio = 0, yRatio = 0, scale = 0;
    // Starts at -1, which is none of the classes 0 to 3 that the core table expects.
    PrimSuperFractionClass fc = -1;
};
// The kernels are plain function pointers with no context argument, so what they see has to go
// through this global.
KernelCall g_call;

// Stands in for a kernel: it stores its arguments and touches no pixels, so callers may pass tiny
// buffers. The layout letter is a template argument, which gives each table slot its own function
// and shows which slot the core picked. The two unnamed parameters are the source and destination
// steps, which are not recorded.
template <class T, char kLayout>
PrimStatus Record(const T* s, T* d, std::int32_t, std::int32_t, std::int32_t w, std::int32_t dw,
                  std::int32_t dh, double xr, double yr, double sc, PrimSuperFractionClass fc,
                  std::int32_t h) {
    ++g_call.count;
    g_call.layout = kLayout;
    g_call.sampleBytes = sizeof(T);
    g_call.srcs.push_back(s);
    g_call.dsts.push_back(d);
    g_call.widthUsed = w;
    g_call.dstWidth = dw;
    g_call.dstHeight = dh;
    g_call.xRatio = xr;
    g_call.yRatio = yr;
    g_call.scale = sc;
    g_call.fc = fc;
    g_call.heightUsed = h;
    // Only call number two fails. In a planar run the later planes succeed, so a core that
    // returned the last plane's status, or stopped at the failure, would be caught.
    return g_call.count == 2 ? PRIM_ERR_NO_MEMORY : PRIM_OK;  // the second plane fails
}
// The n-channel slot takes a channel count that the other two lack. It is stored here, and the
// rest goes to Record, which leaves the channels field alone.
template <class T>
PrimStatus RecordCn(const T* s, T* d, std::int32_t ss, std::int32_t ds, std::int32_t w,
                    std::int32_t dw, std::int32_t dh, double xr, double yr, double sc,
                    std::int32_t ch, PrimSuperFractionClass fc, std::int32_t h) {
    g_call.channels = ch;
    return Record<T, 'n'>(s, d, ss, ds, w, dw, dh, xr, yr, sc, fc, h);
}
// Slot order is one-channel, n-channel, four-channel. It must match the order of the members in
// PrimSuperKernels, because the initializer is positional.
template <class T>
constexpr PrimSuperKernels<T> kRecorders{Record<T, '1'>, RecordCn<T>, Record<T, '4'>};
constexpr PrimSuperKernelTable kRecordingTable{kRecorders<std::uint8_t>, kRecorders<std::uint16_t>,
                                               kRecorders<float>};

struct CoreCase {
    const char* name;
    PrimSize src;
    PrimRect roi;
    PrimSize dst;
    double fx, fy;
    PrimStatus status;
    // The size is the factor times the clipped region, truncated, but no more than requested: 7 x
    // 0.5 = 3.5 gives 3. Below one pixel, 0.15 x 4 = 0.6 still gives 1 while 0.1 x 4 = 0.4 is
    // refused. Rows that fail leave this at 0 x 0, which the entry test reads as nothing written.
    PrimSize out;  // final destination size when a kernel runs
    // The values in the table fit (destination width + 1) / fx + 1, truncated and capped at the
    // clipped region width. For 10 columns at 0.5 that is 11 x 2 + 1 = 23, and for 4 columns at
    // 0.4 it is 5 x 2.5 + 1 = 13.5, so 13.
    std::int32_t widthUsed;
    // Adds 2 when the x ratio has a fraction and 1 when the y ratio has one, so 0 means both are
    // whole and 3 means neither is.
    PrimSuperFractionClass fc;
};

// clang-format off
const CoreCase kCore[] = {
    {"origin x at the image width", {8, 8}, {8, 0, 2, 2}, {4, 4}, 0.5, 0.5, PRIM_WARN_ROI_OUTSIDE, {}, 0, 0},
    {"negative origin (sizes first)", {8, 8}, {-1, 9, 2, 2}, {4, 4}, 0.5, 0.5, PRIM_ERR_SIZE, {}, 0, 0},
    {"empty region", {8, 8}, {0, 0, 0, 2}, {4, 4}, 0.5, 0.5, PRIM_ERR_SIZE, {}, 0, 0},
    {"empty destination", {8, 8}, {0, 0, 8, 8}, {0, 4}, 0.5, 0.5, PRIM_ERR_SIZE, {}, 0, 0},
    {"NaN factor", {8, 8}, {0, 0, 8, 8}, {4, 4}, kNaN, 0.5, PRIM_ERR_FACTOR, {}, 0, 0},
    {"zero factor", {8, 8}, {0, 0, 8, 8}, {4, 4}, 0.5, 0.0, PRIM_ERR_FACTOR, {}, 0, 0},
    {"infinite factor", {8, 8}, {0, 0, 8, 8}, {4, 4}, 0.5, std::numeric_limits<double>::infinity(), PRIM_ERR_FACTOR, {}, 0, 0},
    {"clipped to 6 columns", {8, 8}, {2, 0, 10, 8}, {10, 4}, 0.5, 0.5, PRIM_OK, {3, 4}, 6, 0},
    {"width 7 at 0.5 gives 3", {7, 8}, {0, 0, 7, 8}, {10, 4}, 0.5, 0.5, PRIM_OK, {3, 4}, 7, 0},
    {"requested 2 stays", {7, 8}, {0, 0, 7, 8}, {2, 4}, 0.5, 0.5, PRIM_OK, {2, 4}, 7, 0},
    {"0.1 of 4 is too small", {4, 8}, {0, 0, 4, 8}, {2, 2}, 0.1, 0.5, PRIM_ERR_RESULT_TOO_SMALL, {}, 0, 0},
    {"0.15 of 4 gives one", {4, 8}, {0, 0, 4, 8}, {2, 2}, 0.15, 0.5, PRIM_OK, {1, 2}, 4, 2},
    {"height too small", {8, 4}, {0, 0, 8, 4}, {2, 2}, 0.5, 0.1, PRIM_ERR_RESULT_TOO_SMALL, {}, 0, 0},
    {"width used 23", {100, 8}, {0, 0, 100, 8}, {10, 4}, 0.5, 0.5, PRIM_OK, {10, 4}, 23, 0},
    {"width used capped at 20", {20, 8}, {0, 0, 20, 8}, {10, 4}, 0.5, 0.5, PRIM_OK, {10, 4}, 20, 0},
    {"fraction on x", {20, 20}, {0, 0, 20, 20}, {4, 4}, 0.4, 0.5, PRIM_OK, {4, 4}, 13, 2},
    {"fraction on y", {20, 20}, {0, 0, 20, 20}, {4, 4}, 0.5, 0.4, PRIM_OK, {4, 4}, 11, 1},
    {"fraction on both", {20, 20}, {0, 0, 20, 20}, {4, 4}, 0.4, 0.4, PRIM_OK, {4, 4}, 13, 3},
    {"a third counts as whole", {30, 30}, {0, 0, 30, 30}, {4, 4}, 1.0 / 3.0, 1.0 / 3.0, PRIM_OK, {4, 4}, 16, 0},
};
// clang-format on

}  // namespace

// Runs each row of the table through the core with recording kernels. One byte of source and
// destination is enough because the recorders never dereference their pointers; real kernels could
// not be used here.
TEST(SuperCore, ChecksSizesAndClasses) {
    for (const CoreCase& c : kCore) {
        SCOPED_TRACE(c.name);
        g_call = {};
        std::uint8_t src = 0, dst = 0;
        EXPECT_EQ(
            prim::resize::SuperCore(kRecordingTable, &src, c.src.width, c.src.height, 64, c.roi.x,
                                    c.roi.y, c.roi.width, c.roi.height, &dst, 64, c.dst.width,
                                    c.dst.height, c.fx, c.fy, 1, 1, PRIM_SAMPLE_8U, 0),
            c.status);
        // The warning for a region outside the image takes this branch too: it is not an error
        // code, yet no kernel may run.
        if (c.status != PRIM_OK) {
            EXPECT_EQ(g_call.count, 0);
            continue;
        }
        ASSERT_EQ(g_call.count, 1);
        EXPECT_EQ(g_call.dstWidth, c.out.width);
        EXPECT_EQ(g_call.dstHeight, c.out.height);
        EXPECT_EQ(g_call.widthUsed, c.widthUsed);
        EXPECT_EQ(g_call.fc, c.fc);
        // The doubles are compared exactly, so the core has to form the ratios as 1.0 / factor and
        // the scale as fx * fy. A formula that is only mathematically equal could differ in the
        // last bit.
        EXPECT_EQ(g_call.xRatio, 1.0 / c.fx);
        EXPECT_EQ(g_call.yRatio, 1.0 / c.fy);
        EXPECT_EQ(g_call.scale, c.fx * c.fy);
        EXPECT_EQ(g_call.srcs[0], &src + c.roi.y * 64 + c.roi.x);
    }
}

// The same cases through the one-channel entries of every level: the same
// status, and exactly the final destination size written.
TEST(SuperCore, EdgeCasesThroughTheEntries) {
    // The source step exceeds the widest image in the table, 100 pixels, and the destination step
    // exceeds the widest result, 10. Stray writes to the right of a result therefore still land in
    // checked cells.
    constexpr std::int32_t kSrcStep = 128, kDstStep = 16;
    for (const CoreCase& c : kCore) {
        SCOPED_TRACE(c.name);
        for (const prim_test::LevelVariant& v : prim_test::LevelVariants()) {
            SCOPED_TRACE(v.Name());
            prim_test::ForcedVariant forced(v);
            // An all-zero source averages to 0 whatever the weights are, so each destination byte
            // is either 0, meaning written, or the fill value.
            std::vector<std::uint8_t> src(static_cast<std::size_t>(kSrcStep) * c.src.height, 0);
            std::vector<std::uint8_t> dst(kDstStep * 16, kUntouched);
            ASSERT_EQ(prim_dispatch_table.resize_8u_c1[v.level](src.data(), c.src, kSrcStep, c.roi,
                                                                dst.data(), kDstStep, c.dst, c.fx,
                                                                c.fy, PRIM_INTER_SUPER),
                      c.status);
            for (std::int32_t y = 0; y < 16; ++y) {
                for (std::int32_t x = 0; x < kDstStep; ++x) {
                    // For failing rows the expected size is 0 x 0, so this is false everywhere and
                    // the whole buffer has to keep its fill.
                    const bool written = x < c.out.width && y < c.out.height;
                    ASSERT_EQ(dst[y * kDstStep + x], written ? 0 : kUntouched) << x << "," << y;
                }
            }
        }
    }
}

// Checks the dispatch rules. Packed layouts 1 and 4 have their own kernels and layout 2 takes the
// n-channel one. Planar data runs the one-channel kernel once per plane: three times for layout 3,
// four times for layouts 4 and 1.
TEST(SuperCore, ChoosesKernelByTypeLayoutAndPlanes) {
    std::uint8_t bytes[4096] = {};
    std::uint8_t out[16] = {};
    const struct {
        const char* name;
        PrimSampleType type;
        PrimLayout layout;
        std::int32_t planar;
        char kernel;
        int calls;
        int sampleBytes;
    } cases[] = {
        {"8u c1", PRIM_SAMPLE_8U, 1, 0, '1', 1, 1},
        {"16u c4", PRIM_SAMPLE_16U, 4, 0, '4', 1, 2},
        {"32f layout 2 is cn", PRIM_SAMPLE_32F, 2, 0, 'n', 1, 4},
        {"planar layout 3", PRIM_SAMPLE_8U, 3, 1, '1', 3, 1},
        {"planar layout 4", PRIM_SAMPLE_16U, 4, 1, '1', 4, 2},
        {"planar layout 1", PRIM_SAMPLE_32F, 1, 1, '1', 4, 4},
    };
    // Each plane starts at a different address, so the recorded pointers show that planes are
    // visited in order and that source and destination planes are paired.
    const void* srcPlanes[4] = {bytes, bytes + 1024, bytes + 2048, bytes + 3072};
    void* dstPlanes[4] = {out, out + 4, out + 8, out + 12};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_call = {};
        // Planar calls pass the array of plane pointers through the same untyped parameter that
        // otherwise takes the pixels themselves.
        const void* src = c.planar ? static_cast<const void*>(srcPlanes) : bytes;
        void* dst = c.planar ? static_cast<void*>(dstPlanes) : out;
        const PrimStatus s =
            prim::resize::SuperCore(kRecordingTable, src, 16, 8, 64, 2, 1, 8, 4, dst, 16, 4, 2, 0.5,
                                    0.5, 4, c.layout, c.type, c.planar);
        // The recorders fail the second call: planar reports the first failing plane, after all
        // ran.
        EXPECT_EQ(s, c.calls >= 2 ? PRIM_ERR_NO_MEMORY : PRIM_OK);
        EXPECT_EQ(g_call.count, c.calls);
        EXPECT_EQ(g_call.layout, c.kernel);
        EXPECT_EQ(g_call.sampleBytes, c.sampleBytes);
        EXPECT_EQ(g_call.heightUsed, 4);
        // Only the n-channel recorder stores a channel count; for the other kernels the field
        // keeps its reset value of 0.
        if (c.kernel == 'n') {
            EXPECT_EQ(g_call.channels, 4);
        }
        for (int p = 0; p < c.calls; ++p) {
            const auto* base = static_cast<const std::uint8_t*>(c.planar ? srcPlanes[p] : bytes);
            // The packed step between pixels follows the channel argument, which is 4 in all these
            // calls, and not the layout. For 8u layout 1 the region origin (2, 1) is thus at 64 +
            // 2 x 4 = 72 bytes, and for planar 16u at 64 + 2 x 2 = 68.
            const int pixelBytes = c.sampleBytes * (c.planar ? 1 : 4);
            EXPECT_EQ(g_call.srcs[p], base + 64 + 2 * pixelBytes);
            EXPECT_EQ(g_call.dsts[p], c.planar ? dstPlanes[p] : out);
        }
    }
    // Clears the four calls left by the last planar case, so that the count of 0 below means
    // something. The call after it passes 3 as the sample type, which must be refused with the
    // size error before a kernel is chosen.
    g_call = {};
    EXPECT_EQ(prim::resize::SuperCore(kRecordingTable, bytes, 16, 8, 64, 0, 0, 8, 4, out, 16, 4, 2,
                                      0.5, 0.5, 1, 1, 3, 0),
              PRIM_ERR_SIZE);
    EXPECT_EQ(g_call.count, 0);
    EXPECT_EQ(prim_resize_super_core_generic(nullptr, 16, 8, 64, 0, 0, 8, 4, out, 16, 4, 2, 0.5,
                                             0.5, 1, 1, 0, 0),
              PRIM_ERR_NULL_POINTER);
}

// ---- an independent area average ----

namespace {

// Weight of source index i in destination index n: the overlap of
// [n * ratio, (n + 1) * ratio) with [i, i + 1), limited to the region.
double Overlap(std::int32_t n, std::int32_t i, double ratio, std::int32_t extent) {
    // Samples outside the region weigh nothing, and no edge pixel is repeated in their place.
    if (i >= extent) return 0.0;
    // At ratio 2.5, destination 0 covers [0, 2.5), so source 2 gives max(0, 2) = 2 and min(2.5, 3)
    // = 2.5, a weight of 0.5. Destination 1 gets the other half.
    const double lo = std::max<double>(n * ratio, i);
    const double hi = std::min<double>((n + 1) * ratio, i + 1.0);
    return hi > lo ? hi - lo : 0.0;
}

// Computes one destination pixel straight from the geometry, sharing no code with the kernels. The
// loops include the index where the footprint ends; with a whole ratio that index has no overlap,
// as with row 2 for destination 0 at ratio 2, and is dropped.
template <class T>
double AreaAverage(const Plane<T>& src, PrimRect roi, std::int32_t x, std::int32_t y, double fx,
                   double fy) {
    const double xr = 1.0 / fx, yr = 1.0 / fy;
    double sum = 0.0;
    for (std::int32_t r = static_cast<std::int32_t>(y * yr);
         r <= static_cast<std::int32_t>((y + 1) * yr); ++r) {
        const double wy = Overlap(y, r, yr, roi.height);
        // Besides saving work, this keeps rows beyond the region from being read.
        if (wy == 0.0) continue;
        for (std::int32_t c = static_cast<std::int32_t>(x * xr);
             c <= static_cast<std::int32_t>((x + 1) * xr); ++c) {
            const double wx = Overlap(x, c, xr, roi.width);
            if (wx > 0.0) sum += wy * wx * src.At(roi.x + c, roi.y + r);
        }
    }
    // Multiplying by fx * fy divides by the full footprint area, even where the region cuts the
    // footprint short. Such pixels come out darker instead of being rescaled.
    return sum * fx * fy;
}

// Compares each level and variant with AreaAverage on random samples over the full range of T. The
// exact flag asks for equality; otherwise a difference of 1 is accepted.
template <class T>
void CheckAgainstAreaAverage(std::uint32_t seed, PrimSize size, PrimRect roi, double fx, double fy,
                             bool exact) {
    Plane<T> src(size.width, size.height);
    src.Random(seed, std::numeric_limits<T>::max());
    // The small addend keeps a product that rounding left just under a whole number from losing a
    // pixel. The padding check below relies on this being the same size the entry computes.
    const std::int32_t w = static_cast<std::int32_t>(fx * roi.width + 1e-7);
    const std::int32_t h = static_cast<std::int32_t>(fy * roi.height + 1e-7);
    for (const prim_test::LevelVariant& v : prim_test::LevelVariants()) {
        SCOPED_TRACE(v.Name());
        prim_test::ForcedVariant forced(v);
        // Two spare columns and rows beyond the expected result catch both a size that is too
        // large and writes past the edge.
        Plane<T> dst(w + 2, h + 2);
        dst.Fill(static_cast<T>(kUntouched));
        ASSERT_EQ(Resize(v.level, src, roi, dst, fx, fy, PRIM_INTER_SUPER), PRIM_OK);
        for (std::int32_t y = 0; y < h + 2; ++y) {
            for (std::int32_t x = 0; x < w + 2; ++x) {
                if (x >= w || y >= h) {
                    ASSERT_EQ(dst.At(x, y), static_cast<T>(kUntouched)) << x << "," << y;
                    continue;
                }
                // Adding one half and taking the floor rounds halves up, the same rule the
                // two-by-two test pins down.
                const double want = std::floor(AreaAverage(src, roi, x, y, fx, fy) + 0.5);
                if (exact) {
                    ASSERT_EQ(dst.At(x, y), want) << x << "," << y;
                } else {
                    ASSERT_NEAR(dst.At(x, y), want, 1.0) << x << "," << y;
                }
            }
        }
    }
}

}  // namespace

// With whole ratios each source sample counts fully in one block, so equality is required. The
// kThird case only comes close to whole, but an average of nine samples is never nearer than 1/18
// to a rounding half, so its tiny weight errors do not change the result.
TEST(SuperReference, WholeRatiosAreExactBlockAverages) {
    const struct {
        PrimSize size;
        PrimRect roi;
        double fx, fy;
    } cases[] = {
        {{16, 12}, {0, 0, 16, 12}, 0.5, 0.5},
        {{17, 13}, {1, 2, 16, 10}, 0.25, 0.5},
        {{31, 29}, {3, 1, 27, 27}, 1.0 / 3.0, kThird},
        {{40, 9}, {0, 0, 40, 9}, 0.125, 1.0 / 3.0},
        {{9, 9}, {0, 0, 9, 9}, 1.0, 1.0},
        {{64, 64}, {0, 0, 64, 64}, 1.0 / 16.0, 1.0 / 16.0},
    };
    std::uint32_t seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fx) + " x " + std::to_string(c.fy));
        CheckAgainstAreaAverage<std::uint8_t>(seed++, c.size, c.roi, c.fx, c.fy, true);
        CheckAgainstAreaAverage<std::uint16_t>(seed++, c.size, c.roi, c.fx, c.fy, true);
    }
}

// Mixes a fraction on one axis, on both, and region origins away from zero. Results may differ
// from the double-precision average by one step.
TEST(SuperReference, FractionalRatiosWithinOne) {
    const struct {
        PrimSize size;
        PrimRect roi;
        double fx, fy;
    } cases[] = {
        {{20, 20}, {0, 0, 20, 20}, 0.4, 0.5},       {{20, 21}, {0, 1, 20, 20}, 0.5, 0.4},
        {{33, 27}, {2, 2, 30, 25}, 0.4, 0.4},       {{41, 37}, {0, 0, 41, 37}, 0.75, 0.3},
        {{30, 30}, {0, 0, 30, 30}, kThird, kThird}, {{50, 40}, {0, 0, 50, 40}, 0.37, 0.61},
    };
    std::uint32_t seed = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fx) + " x " + std::to_string(c.fy));
        CheckAgainstAreaAverage<std::uint8_t>(seed++, c.size, c.roi, c.fx, c.fy, false);
        CheckAgainstAreaAverage<std::uint16_t>(seed++, c.size, c.roi, c.fx, c.fy, false);
    }
}

TEST(SuperReference, TwoByTwoBlocksRoundHalfUp) {
    const struct {
        // Samples in row order. The sums 7, 6 and 1 divided by 4 give 1.75, 1.5 and 0.25; the
        // middle one would become 1 if the kernel truncated.
        std::uint8_t v[4];
        std::uint8_t want;
    } cases[] = {{{1, 2, 2, 2}, 2}, {{1, 1, 2, 2}, 2}, {{0, 0, 0, 1}, 0}};
    for (int level : RunnableLevels()) {
        for (const auto& c : cases) {
            Plane<std::uint8_t> src(2, 2);
            src.At(0, 0) = c.v[0];
            src.At(1, 0) = c.v[1];
            src.At(0, 1) = c.v[2];
            src.At(1, 1) = c.v[3];
            Plane<std::uint8_t> dst(1, 1);
            ASSERT_EQ(Resize(level, src, {0, 0, 2, 2}, dst, 0.5, 0.5, PRIM_INTER_SUPER), PRIM_OK);
            EXPECT_EQ(dst.At(0, 0), c.want);
        }
    }
}

// Rows (or columns) with a single 1 scaled up: each destination value shows
// the weight the walk gave that row.
TEST(SuperReference, PartialRowsAndColumnsCarryTheirWeights) {
    struct Weight {
        std::int32_t dst;
        std::int32_t src;
        // Share of the source row, from 0 to 1, that lies inside the destination row's footprint,
        // before the scale is applied.
        double weight;
    };
    // At ratio 2.5 destination 1 covers [2.5, 5), hence 0.5, 1, 1. At the near-three ratio
    // destination 1 ends at 5.99999982, so source 5 gives it 0.99999982 and leaves the remaining
    // 1.8e-7 to destination 2.
    const struct {
        const char* name;
        double f;
        std::vector<Weight> weights;
    } cases[] = {
        {"ratio 2.5",
         0.4,
         {{0, 0, 1},
          {0, 1, 1},
          {0, 2, 0.5},
          {1, 2, 0.5},
          {1, 3, 1},
          {1, 4, 1},
          {2, 5, 1},
          {2, 6, 1},
          {2, 7, 0.5}}},
        {"ratio 2.9999999105930355",
         kThird,
         {{0, 0, 1},
          {0, 1, 1},
          {0, 2, 0.9999999105930355},
          {1, 3, 1},
          {1, 5, 0.999999821186071},
          {2, 5, 1.7881392899710136e-7},
          {2, 6, 1},
          {2, 8, 0.9999997317791065}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Weight& w : c.weights) {
            // The same weights have to hold on both axes, so each entry runs once as a row and
            // once as a column.
            for (bool columns : {false, true}) {
                // One sample of 65535 at the source index; the other axis at factor 1.
                Plane<std::uint16_t> src(columns ? 12 : 1, columns ? 1 : 12);
                (columns ? src.At(w.src, 0) : src.At(0, w.src)) = 65535;
                // Twelve samples would yield four at either factor, but the table covers only the
                // first three, so the destination is limited to three.
                Plane<std::uint16_t> dst(columns ? 3 : 1, columns ? 1 : 3);
                for (int level : RunnableLevels()) {
                    ASSERT_EQ(Resize(level, src, {0, 0, src.Width(), src.Height()}, dst,
                                     columns ? c.f : 1.0, columns ? 1.0 : c.f, PRIM_INTER_SUPER),
                              PRIM_OK);
                    const std::uint16_t got = columns ? dst.At(w.dst, 0) : dst.At(0, w.dst);
                    // The other axis has factor 1, so the scale is just this factor. A weight of
                    // 0.5 at 0.4 gives 0.2 x 65535 = 13107, and the 1.8e-7 weight rounds to 0.
                    EXPECT_EQ(got, static_cast<std::uint16_t>(c.f * w.weight * 65535.0 + 0.5))
                        << "dst " << w.dst << " src " << w.src << (columns ? " columns" : " rows");
                }
            }
        }
    }
}

// The first four factor pairs fall in classes 0, 2, 1 and 3. If the weights times the scale came
// out slightly under 1 and the result were truncated, white would drop to 254 or 65534.
TEST(SuperReference, UniformWhiteStaysWhiteInEveryClass) {
    for (const auto& f :
         {std::pair{0.5, 0.5}, {0.4, 0.5}, {0.5, 0.4}, {0.4, 0.4}, {kThird, 0.3}, {0.73, 0.91}}) {
        Plane<std::uint8_t> src8(37, 41);
        src8.Fill(255);
        Plane<std::uint16_t> src16(37, 41);
        src16.Fill(65535);
        for (int level : RunnableLevels()) {
            // The destination is as large as the source, so the factors alone decide the result
            // size.
            Plane<std::uint8_t> dst8(37, 41);
            Plane<std::uint16_t> dst16(37, 41);
            ASSERT_EQ(
                Resize(level, src8, {0, 0, 37, 41}, dst8, f.first, f.second, PRIM_INTER_SUPER),
                PRIM_OK);
            ASSERT_EQ(
                Resize(level, src16, {0, 0, 37, 41}, dst16, f.first, f.second, PRIM_INTER_SUPER),
                PRIM_OK);
            // Only the pixels that the size rule yields are checked: 37 x 0.5 = 18.5 gives 18
            // columns.
            const auto w = static_cast<std::int32_t>(f.first * 37 + 1e-7);
            const auto h = static_cast<std::int32_t>(f.second * 41 + 1e-7);
            for (std::int32_t y = 0; y < h; ++y) {
                for (std::int32_t x = 0; x < w; ++x) {
                    ASSERT_EQ(dst8.At(x, y), 255);
                    ASSERT_EQ(dst16.At(x, y), 65535);
                }
            }
        }
    }
}

TEST(SuperReference, SumsBeyond32BitsStayExact) {
    // 65535 x 256 x 512 leaves 32 bits.
    Plane<std::uint16_t> src(256, 512);
    // Full white gives the largest possible sum, 8589803520. Kept in 32 bits it would wrap to
    // 4294836224, and the single result would be 32767.
    src.Fill(65535);
    Plane<std::uint16_t> dst(1, 1);
    ASSERT_EQ(Resize(0, src, {0, 0, 256, 512}, dst, 1.0 / 256, 1.0 / 512, PRIM_INTER_SUPER),
              PRIM_OK);
    EXPECT_EQ(dst.At(0, 0), 65535);
}

// The buffer ends exactly at the region; the size rule admits a last row
// (column) whose footprint reaches past it, and regions smaller than one
// pixel's footprint. AddressSanitizer sees any read past the end.
TEST(SuperReference, NothingReadPastTheRegion) {
    // In the first case 10 x (0.5 - 8e-9) = 4.99999992, which the 1e-7 allowance lifts to 5 rows.
    // The fifth row then ends at about 10.00000016, so its footprint touches row 10 of a region
    // holding rows 0 to 9.
    const struct {
        const char* name;
        std::int32_t width, height;
        double fx, fy;
    } cases[] = {
        {"last row reaches one past", 9, 10, 0.5, 0.5 - 8e-9},
        {"last column reaches one past", 10, 9, 0.5 - 8e-9, 0.5},
        {"footprint larger than the region", 4, 4, 0.15, 0.15},
        {"fractional footprints larger", 5, 3, 0.19, 0.3},
        {"halving an odd region", 9, 7, 0.5, 0.5},
        {"halving 71 x 5", 71, 5, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const prim_test::LevelVariant& v : prim_test::LevelVariants()) {
            SCOPED_TRACE(v.Name());
            prim_test::ForcedVariant forced(v);
            // The step equals the row width with no padding, so the last sample of the region is
            // also the last element of the vector.
            std::vector<std::uint16_t> src(static_cast<std::size_t>(c.width) * c.height, 65535);
            std::vector<std::uint16_t> dst(64, 0);
            ASSERT_EQ(prim_dispatch_table.resize_16u_c1[v.level](
                          src.data(), {c.width, c.height}, c.width * 2, {0, 0, c.width, c.height},
                          dst.data(), 16, {8, 8}, c.fx, c.fy, PRIM_INTER_SUPER),
                      PRIM_OK);
            // Only shows that a pixel was produced. White cannot be demanded: at 0.15 on both axes
            // the area average of a 4 x 4 region is 16 x 0.0225 = 0.36 of full scale.
            EXPECT_GT(dst[0], 0);
            // The 8-bit pass has steps of 9, 5 and 71 bytes among others, so rows also start at
            // odd addresses.
            std::vector<std::uint8_t> src8(static_cast<std::size_t>(c.width) * c.height, 255);
            std::vector<std::uint8_t> dst8(64, 0);
            ASSERT_EQ(prim_dispatch_table.resize_8u_c1[v.level](
                          src8.data(), {c.width, c.height}, c.width, {0, 0, c.width, c.height},
                          dst8.data(), 8, {8, 8}, c.fx, c.fy, PRIM_INTER_SUPER),
                      PRIM_OK);
            EXPECT_GT(dst8[0], 0);
        }
    }
}

// A kernel that needs scratch memory has to obtain it before writing its first pixel, otherwise
// the destination would be left half done on failure.
TEST(SuperReference, AllocationFailureWritesNothing) {
    prim::ScopedAllocHooks hooks(resize_test::kCountingHooks);
    for (const prim_test::LevelVariant& v : prim_test::LevelVariants()) {
        SCOPED_TRACE(v.Name());
        prim_test::ForcedVariant forced(v);
        // One pair has a fraction on y, the other has whole ratios of 4 and 2. Both are expected
        // to request memory.
        for (const auto& f : {std::pair{0.5, 0.4}, {0.25, 0.5}}) {
            Plane<std::uint8_t> src(8, 8);
            src.Fill(9);
            Plane<std::uint8_t> dst(4, 4);
            dst.Fill(kUntouched);
            resize_test::CountingHeap::requests = 0;
            // Makes the first request fail. The request counter is cleared just before, so
            // requests made for earlier variants do not count.
            resize_test::CountingHeap::failAt = 1;
            EXPECT_EQ(Resize(v.level, src, {0, 0, 8, 8}, dst, f.first, f.second, PRIM_INTER_SUPER),
                      PRIM_ERR_NO_MEMORY);
            resize_test::CountingHeap::failAt = 0;
            // Anything allocated on the way to the error must have been released.
            EXPECT_EQ(resize_test::CountingHeap::live, 0);
            for (std::uint8_t x : dst.Storage()) ASSERT_EQ(x, kUntouched);
        }
    }
}

// ---- layouts and float samples through the cores ----

TEST(SuperCores, ThreeAndFourSampleLayoutsMatchTheirPlanes) {
    // Indexed by level number, so the order of the entries has to follow the levels.
    PrimSuperCoreFn* const cores[] = {prim_resize_super_core_generic, prim_resize_super_core_sse,
                                      prim_resize_super_core_sse2, prim_resize_super_core_sse3,
                                      prim_resize_super_core_ssse3};
    constexpr std::int32_t kW = 23, kH = 17;
    std::vector<std::uint8_t> pixels(kW * kH * 4);
    // A fixed seed keeps the picture the same from run to run.
    std::mt19937 rng(5);
    for (auto& v : pixels) v = static_cast<std::uint8_t>(rng());
    // The first pair has whole ratios on both axes, the second fractions on both.
    for (const auto& f : {std::pair{0.5, 0.5}, {0.4, 0.7}}) {
        for (int level : RunnableLevels()) {
            const auto core = cores[level];
            std::vector<std::uint8_t> c4(kW * kH * 4, kUntouched), cn(kW * kH * 4, kUntouched);
            ASSERT_EQ(core(pixels.data(), kW, kH, kW * 4, 0, 0, kW, kH, c4.data(), kW * 4, kW, kH,
                           f.first, f.second, 4, 4, PRIM_SAMPLE_8U, 0),
                      PRIM_OK);
            ASSERT_EQ(core(pixels.data(), kW, kH, kW * 4, 0, 0, kW, kH, cn.data(), kW * 4, kW, kH,
                           f.first, f.second, 4, 2, PRIM_SAMPLE_8U, 0),
                      PRIM_OK);
            for (int k = 0; k < 4; ++k) {
                // Pulls sample k out of every pixel and reduces it alone with the one-channel
                // kernel, which serves as the reference for the packed results.
                std::vector<std::uint8_t> plane(kW * kH), out(kW * kH, kUntouched);
                for (int i = 0; i < kW * kH; ++i) plane[i] = pixels[i * 4 + k];
                ASSERT_EQ(core(plane.data(), kW, kH, kW, 0, 0, kW, kH, out.data(), kW, kW, kH,
                               f.first, f.second, 1, 1, PRIM_SAMPLE_8U, 0),
                          PRIM_OK);
                // Covers the full buffers, not just the result area. All three outputs have kW
                // pixels per row, so index i means the same pixel in each, and cells outside the
                // result must hold the fill in all of them.
                for (int i = 0; i < kW * kH; ++i) {
                    ASSERT_EQ(c4[i * 4 + k], out[i]) << "c4 sample " << k << " at " << i;
                    // The n-channel kernel averages three samples and skips the fourth, even
                    // though four channels are passed, so that byte must keep its fill.
                    ASSERT_EQ(cn[i * 4 + k], k < 3 ? out[i] : kUntouched)
                        << "cn sample " << k << " at " << i;
                }
            }
        }
    }
}

// Float results are not rounded or clamped at zero: 7 / 4 stays 1.75, and negative samples cancel
// positive ones. In the last case, column 2 with sum 6 is split between both pixels, giving 0.2 x
// 9 = 1.8 and 0.2 x 21 = 4.2.
TEST(SuperCores, FloatSamplesAverageWithoutRounding) {
    const struct {
        const char* name;
        std::vector<float> src;  // rows of `width`
        std::int32_t width, height;
        double fx, fy;
        // The results are compared exactly, so the nested casts matter: the sum is rounded to
        // float first, then scaled in double, then rounded to float again.
        std::vector<float> want;
    } cases[] = {
        {"uniform 1.0", {1, 1, 1, 1}, 2, 2, 0.5, 0.5, {1.0f}},
        {"1.75", {1, 2, 2, 2}, 2, 2, 0.5, 0.5, {1.75f}},
        {"negative samples", {-1, 1, -1, 1}, 2, 2, 0.5, 0.5, {0.0f}},
        {"column sums 2 4 6 8 10",
         {1, 2, 3, 4, 5, 1, 2, 3, 4, 5},
         5,
         2,
         0.4,
         0.5,
         {static_cast<float>(0.4 * 0.5 * static_cast<float>(2 + 4 + 0.5 * 6)),
          static_cast<float>(0.4 * 0.5 * static_cast<float>(0.5 * 6 + 8 + 10))}},
    };
    PrimSuperCoreFn* const cores[] = {prim_resize_super_core_generic, prim_resize_super_core_sse,
                                      prim_resize_super_core_sse2, prim_resize_super_core_sse3,
                                      prim_resize_super_core_ssse3};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int level : RunnableLevels()) {
            // One extra element guards the end. This is enough because each case yields a single
            // row, so the 64-byte destination step is never taken.
            std::vector<float> dst(c.want.size() + 1, -7.0f);
            ASSERT_EQ(
                cores[level](c.src.data(), c.width, c.height, c.width * 4, 0, 0, c.width, c.height,
                             dst.data(), 64, 8, 8, c.fx, c.fy, 1, 1, PRIM_SAMPLE_32F, 0),
                PRIM_OK);
            for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(dst[i], c.want[i]) << i;
            EXPECT_EQ(dst[c.want.size()], -7.0f);
        }
    }
}
