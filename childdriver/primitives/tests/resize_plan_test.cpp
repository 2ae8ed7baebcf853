// Prepared resize plans: the same bytes as the entries at every level (and
// with the AVX2 members on and off), the entries' statuses, memory taken only
// by Prepare and all of it released.
#include "childdriver/primitives/resize_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "childdriver/primitives/alloc_hooks.h"
#include "childdriver/primitives/tests/prim_test_support.h"
#include "childdriver/primitives/tests/resize_test_support.h"

using prim_test::ForcedVariant;
using prim_test::LevelVariant;
using prim_test::LevelVariants;
using resize_test::CountingHeap;
using resize_test::Plane;

namespace {

// Both destinations are filled with this before each run, so comparing their storage also shows a
// sample that only one of the two sides wrote.
constexpr std::uint16_t kUntouched = 0xAB;

// The two overloads let the templated check run a plan for either sample type; the pointer type
// picks the entry point, and the plan must have been prepared for that same type.
PrimStatus RunPlan(PrimResizePlan& plan, const std::uint8_t* s, std::uint8_t* d) {
    return prim_resize_8u_c1_plan(plan, s, d);
}
PrimStatus RunPlan(PrimResizePlan& plan, const std::uint16_t* s, std::uint16_t* d) {
    return prim_resize_16u_c1_plan(plan, s, d);
}

// Whatever is not one byte wide counts as 16-bit, so this is meant for the two integer sample
// types only.
template <class T>
constexpr PrimSampleType kSampleType = sizeof(T) == 1 ? PRIM_SAMPLE_8U : PRIM_SAMPLE_16U;

// The roi gives x, y, width and height within src, and fx and fy scale it across and down. The
// destination may be larger than the scaled region: 33 by 6 enlarged by two is 66 by 12, yet one
// case asks for 70 by 15. Fractions are dropped, so 41 columns at 1.5 give 61.
struct Shape {
    const char* name;
    PrimSize src;
    PrimRect roi;
    PrimSize dst;
    double fx, fy;
};

// Bayer quarters enlarged by two (gathered whole groups and a plain tail, or
// rows too short for a window), other factors whose windows do or do not
// hold eight columns, regions inside the image and larger requests.
const Shape kShapes[] = {
    {"x2, 20 wide: two groups and a tail", {20, 7}, {0, 0, 20, 7}, {40, 14}, 2, 2},
    {"x2, 8 wide: one 16u group, 8u row too short", {8, 5}, {0, 0, 8, 5}, {16, 10}, 2, 2},
    {"x2, 4 wide: no group", {4, 4}, {0, 0, 4, 4}, {8, 8}, 2, 2},
    {"x2, 67 wide", {67, 9}, {0, 0, 67, 9}, {134, 18}, 2, 2},
    {"x2 region inside the image", {40, 12}, {5, 2, 24, 6}, {48, 12}, 2, 2},
    {"x2 into a larger request", {33, 6}, {0, 0, 33, 6}, {70, 15}, 2, 2},
    {"factor 1", {37, 5}, {0, 0, 37, 5}, {37, 5}, 1, 1},
    {"factor 1.5 and 3", {41, 6}, {0, 0, 41, 6}, {61, 18}, 1.5, 3},
    {"factor 0.5: 8u windows hold eight columns, 16u ones do not",
     {70, 9},
     {0, 0, 70, 9},
     {35, 4},
     0.5,
     0.5},
    {"factor 0.3", {90, 9}, {0, 0, 90, 9}, {27, 3}, 0.3, 0.4},
};

constexpr PrimInterpolation kKinds[] = {PRIM_INTER_NEAREST, PRIM_INTER_LINEAR, PRIM_INTER_CUBIC};

template <class T>
void CheckPlansGiveTheEntriesBytes(std::uint32_t maxValue) {
    for (const Shape& s : kShapes) {
        for (bool bottomUp : {false, true}) {
            Plane<T> src(s.src.width, s.src.height, 5, bottomUp);
            src.Random(static_cast<std::uint32_t>(s.src.width * 7 + s.src.height), maxValue);
            for (PrimInterpolation kind : kKinds) {
                Plane<T> want(s.dst.width, s.dst.height, 2);
                Plane<T> got(s.dst.width, s.dst.height, 2);
                // Each plan is prepared once, before any variant is forced, and is then run under
                // all of them. Its tables therefore have to suit every level, and a run must not
                // change anything that a later run relies on.
                PrimResizePlan plan;
                ASSERT_EQ(plan.Prepare(kSampleType<T>, src.Size(), src.Step(), s.roi, got.Step(),
                                       s.dst, s.fx, s.fy, kind),
                          PRIM_OK);
                for (const LevelVariant& v : LevelVariants()) {
                    SCOPED_TRACE(std::string(s.name) + (bottomUp ? " bottom-up" : "") + " kind " +
                                 std::to_string(kind) + " " + v.Name());
                    // Both planes are refilled for each variant; otherwise correct samples left by
                    // the previous variant could hide a run that wrote too little.
                    want.Fill(static_cast<T>(kUntouched));
                    got.Fill(static_cast<T>(kUntouched));
                    ASSERT_EQ(resize_test::Resize(v.level, src, s.roi, want, s.fx, s.fy, kind),
                              PRIM_OK);
                    // The entry above takes its level as an argument but the plan's run has no
                    // such parameter, so the variant is forced from here to the end of the
                    // iteration.
                    ForcedVariant forced(v);
                    ASSERT_EQ(RunPlan(plan, src.Origin(), got.Origin()), PRIM_OK);
                    // The whole storage is compared, so the padding beside the rows and any part
                    // of a larger request outside the scaled region must match as well.
                    ASSERT_EQ(got.Storage(), want.Storage());
                }
            }
        }
    }
}

}  // namespace

TEST(ResizePlan, EightBitPlansGiveTheEntriesBytesAtEveryLevel) {
    CheckPlansGiveTheEntriesBytes<std::uint8_t>(255);
}

TEST(ResizePlan, SixteenBitPlansGiveTheEntriesBytesAtEveryLevel) {
    CheckPlansGiveTheEntriesBytes<std::uint16_t>(65535);
}

TEST(ResizePlan, ExtremeSamplesThroughTheGatheredColumns) {
    // All-maximum and alternating extremes: the biased 16u sums and the Q6
    // 8u values at their ends, through every gathering member.
    for (const LevelVariant& v : LevelVariants()) {
        SCOPED_TRACE(v.Name());
        Plane<std::uint16_t> wide(24, 6);
        Plane<std::uint8_t> narrow(24, 6);
        for (std::int32_t y = 0; y < 6; ++y) {
            for (std::int32_t x = 0; x < 24; ++x) {
                // A checkerboard whose last row is high throughout: (0, 0) is high, (1, 0) is 0,
                // and (0, 5) is high only because of the row test, as 0 + 5 is odd.
                const bool high = (x + y) % 2 == 0 || y == 5;
                wide.At(x, y) = high ? 65535 : 0;
                narrow.At(x, y) = high ? 255 : 0;
            }
        }
        Plane<std::uint16_t> wideWant(48, 12), wideGot(48, 12);
        Plane<std::uint8_t> narrowWant(48, 12), narrowGot(48, 12);
        PrimResizePlan widePlan, narrowPlan;
        const PrimRect roi{0, 0, 24, 6};
        ASSERT_EQ(widePlan.Prepare(PRIM_SAMPLE_16U, wide.Size(), wide.Step(), roi, wideGot.Step(),
                                   wideGot.Size(), 2, 2, PRIM_INTER_LINEAR),
                  PRIM_OK);
        ASSERT_EQ(narrowPlan.Prepare(PRIM_SAMPLE_8U, narrow.Size(), narrow.Step(), roi,
                                     narrowGot.Step(), narrowGot.Size(), 2, 2, PRIM_INTER_LINEAR),
                  PRIM_OK);
        ASSERT_EQ(resize_test::Resize(v.level, wide, roi, wideWant, 2, 2, PRIM_INTER_LINEAR),
                  PRIM_OK);
        ASSERT_EQ(resize_test::Resize(v.level, narrow, roi, narrowWant, 2, 2, PRIM_INTER_LINEAR),
                  PRIM_OK);
        // The entries have already run with an explicit level; from here the forced variant
        // decides which members both plans use.
        ForcedVariant forced(v);
        ASSERT_EQ(RunPlan(widePlan, wide.Origin(), wideGot.Origin()), PRIM_OK);
        ASSERT_EQ(RunPlan(narrowPlan, narrow.Origin(), narrowGot.Origin()), PRIM_OK);
        EXPECT_EQ(wideGot.Storage(), wideWant.Storage());
        EXPECT_EQ(narrowGot.Storage(), narrowWant.Storage());
        // The last row and column are the source's own.
        EXPECT_EQ(wideGot.At(47, 11), 65535);
        // Destination row 11 depends on source row 5 alone, and that row is all maximum, so even a
        // column where the checkerboard would give 0 must come out as 255.
        EXPECT_EQ(narrowGot.At(0, 11), 255);
    }
}

TEST(ResizePlan, PrepareAnswersAsTheEntriesDoAndRunRefusesWhatItCannotServe) {
    struct Case {
        const char* name;
        PrimSize src;
        PrimRect roi;
        PrimSize dst;
        double fx, fy;
        PrimInterpolation kind;
    };
    // Some cases break more than one rule. The region that starts at column 8 of an 8-wide source
    // also has an empty destination, so Prepare has to test in the same order as the entry to give
    // the same status. For factor 0.04, 10 columns scale to 0.4, less than one destination column.
    const Case cases[] = {
        {"source width 0", {0, 8}, {0, 0, 8, 8}, {16, 16}, 2, 2, 2},
        {"region at the source width", {8, 8}, {8, 0, 4, 4}, {0, 0}, 2, 2, 2},
        {"destination height 0", {8, 8}, {0, 0, 8, 8}, {16, 0}, 2, 2, 2},
        {"factor NaN", {8, 8}, {0, 0, 8, 8}, {16, 16}, 2, std::nan(""), 2},
        {"kind 3", {8, 8}, {0, 0, 8, 8}, {16, 16}, 2, 2, 3},
        {"kind 8 enlarging", {8, 8}, {0, 0, 8, 8}, {16, 4}, 2, 0.5, 8},
        {"factor 0.04", {10, 10}, {0, 0, 10, 10}, {50, 50}, 0.04, 1, 1},
    };
    Plane<std::uint8_t> src(10, 10), dst(50, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrimResizePlan plan;
        // The expected status is not written into the case but asked of the level 0 entry, so the
        // plan is held to whatever the entry answers; the next check makes sure that this answer
        // is a refusal.
        const PrimStatus entry = resize_test::ResizeRaw<std::uint8_t>(
            0, src.Origin(), c.src, src.Step(), c.roi, dst.Origin(), dst.Step(), c.dst, c.fx, c.fy,
            c.kind);
        EXPECT_NE(entry, PRIM_OK);
        EXPECT_EQ(plan.Prepare(PRIM_SAMPLE_8U, c.src, src.Step(), c.roi, dst.Step(), c.dst, c.fx,
                               c.fy, c.kind),
                  entry);
        EXPECT_FALSE(plan.Ready());
        // A plan whose Prepare failed answers a run as if a pointer were missing, even though both
        // image pointers are valid.
        EXPECT_EQ(prim_resize_8u_c1_plan(plan, src.Origin(), dst.Origin()), PRIM_ERR_NULL_POINTER);
    }

    PrimResizePlan plan;
    // The steps suit four-byte samples (8 * 4 = 32 and 16 * 4 = 64), so it is the sample type
    // alone that gets this request refused.
    EXPECT_EQ(plan.Prepare(PRIM_SAMPLE_32F, {8, 8}, 32, {0, 0, 8, 8}, 64, {16, 16}, 2, 2, 2),
              PRIM_ERR_SIZE);
    // The same object is prepared again after the refusal, which shows that a failed Prepare does
    // not spoil the plan for later use.
    ASSERT_EQ(plan.Prepare(PRIM_SAMPLE_8U, {8, 8}, 8, {0, 0, 8, 8}, 16, {16, 16}, 2, 2, 2),
              PRIM_OK);
    std::vector<std::uint8_t> in(64), out(256);
    std::vector<std::uint16_t> in16(64), out16(256);
    EXPECT_EQ(prim_resize_8u_c1_plan(plan, nullptr, out.data()), PRIM_ERR_NULL_POINTER);
    EXPECT_EQ(prim_resize_8u_c1_plan(plan, in.data(), nullptr), PRIM_ERR_NULL_POINTER);
    // The plan was prepared for 8-bit samples, and the 16-bit entry point refuses it rather than
    // read the buffers with the wrong sample size.
    EXPECT_EQ(prim_resize_16u_c1_plan(plan, in16.data(), out16.data()), PRIM_ERR_SIZE);
    EXPECT_EQ(prim_resize_8u_c1_plan(plan, in.data(), out.data()), PRIM_OK);
    // Reset takes the plan back to its unprepared state, so the call that has just succeeded now
    // gives the same answer as after a failed Prepare.
    plan.Reset();
    EXPECT_EQ(prim_resize_8u_c1_plan(plan, in.data(), out.data()), PRIM_ERR_NULL_POINTER);
}

TEST(ResizePlan, MatchesOnlyTheRequestItWasPreparedFor) {
    PrimResizePlan plan;
    // An empty plan matches nothing, so a caller can ask Matches first without checking Ready.
    EXPECT_FALSE(plan.Matches(PRIM_SAMPLE_8U, {8, 8}, 8, {0, 0, 8, 8}, 16, {16, 16}, 2, 2, 2));
    ASSERT_EQ(plan.Prepare(PRIM_SAMPLE_8U, {8, 8}, 8, {0, 0, 8, 8}, 16, {16, 16}, 2, 2, 2),
              PRIM_OK);
    EXPECT_TRUE(plan.Matches(PRIM_SAMPLE_8U, {8, 8}, 8, {0, 0, 8, 8}, 16, {16, 16}, 2, 2, 2));
    // From here each request differs from the prepared one in one respect: the sample type, the
    // source step (10 for 8), the kind (4 for 2) and the region's height (6 for 8).
    EXPECT_FALSE(plan.Matches(PRIM_SAMPLE_16U, {8, 8}, 8, {0, 0, 8, 8}, 16, {16, 16}, 2, 2, 2));
    EXPECT_FALSE(plan.Matches(PRIM_SAMPLE_8U, {8, 8}, 10, {0, 0, 8, 8}, 16, {16, 16}, 2, 2, 2));
    EXPECT_FALSE(plan.Matches(PRIM_SAMPLE_8U, {8, 8}, 8, {0, 0, 8, 8}, 16, {16, 16}, 2, 2, 4));
    EXPECT_FALSE(plan.Matches(PRIM_SAMPLE_8U, {8, 8}, 8, {0, 0, 8, 6}, 16, {16, 16}, 2, 2, 2));
}

// ---- memory ----

TEST(ResizePlan, OnlyPrepareTakesMemoryAndAFailureLeavesAnEmptyPlan) {
    // Tables as the core takes them (2 nearest, 6 linear, 8 cubic) and, for
    // linear on rows long enough, the three gather tables.
    const std::pair<PrimInterpolation, int> kinds[] = {
        {PRIM_INTER_NEAREST, 2}, {PRIM_INTER_LINEAR, 9}, {PRIM_INTER_CUBIC, 8}};
    Plane<std::uint8_t> src(24, 10);
    src.Random(9, 255);
    Plane<std::uint8_t> want(48, 20), got(48, 20);
    prim::ScopedAllocHooks hooks(resize_test::kCountingHooks);
    for (const auto& [kind, count] : kinds) {
        // failAt 0 lets every request through; 1 to count make that one request fail, so each
        // allocation in Prepare gets its turn as the point of failure.
        for (int failAt = 0; failAt <= count; ++failAt) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " failing request " +
                         std::to_string(failAt));
            CountingHeap::requests = CountingHeap::live = 0;
            CountingHeap::failAt = failAt;
            {
                // The inner block ends the plan's life before the live count is read, so that the
                // last check covers the destructor.
                PrimResizePlan plan;
                const PrimStatus status =
                    plan.Prepare(PRIM_SAMPLE_8U, src.Size(), src.Step(), {0, 0, 24, 10}, got.Step(),
                                 got.Size(), 2, 2, kind);
                if (failAt != 0) {
                    EXPECT_EQ(status, PRIM_ERR_NO_MEMORY);
                    // Prepare stops at the first failed request. With failAt 3 it has made three
                    // requests and holds two blocks, and it must give both back itself, since the
                    // plan is still alive when live is checked.
                    EXPECT_EQ(CountingHeap::requests, failAt);
                    EXPECT_FALSE(plan.Ready());
                    EXPECT_EQ(CountingHeap::live, 0);
                    continue;
                }
                ASSERT_EQ(status, PRIM_OK);
                EXPECT_EQ(CountingHeap::requests, count);
                CountingHeap::failAt = -1;
                for (const LevelVariant& v : LevelVariants()) {
                    ForcedVariant forced(v);
                    ASSERT_EQ(prim_resize_8u_c1_plan(plan, src.Origin(), got.Origin()), PRIM_OK);
                }
                // The total is unchanged after a run under every variant, so running a plan
                // requests no memory through the hooks.
                EXPECT_EQ(CountingHeap::requests, count);
                // Preparing again releases the old tables first.
                ASSERT_EQ(plan.Prepare(PRIM_SAMPLE_8U, src.Size(), src.Step(), {0, 0, 24, 10},
                                       got.Step(), got.Size(), 2, 2, kind),
                          PRIM_OK);
                // For the linear kind 18 requests have been made by now, but only the 9 blocks of
                // the second Prepare may still be held.
                EXPECT_EQ(CountingHeap::live, count);
            }
            EXPECT_EQ(CountingHeap::live, 0);
        }
    }
}

TEST(ResizePlan, BandsOfRowsMakeTheDestinationMadeAtOnce) {
    // Every kind, bands of 1, 3 and 7 rows (the last one shorter), at every
    // level: each band starts its row window afresh and gives the same rows.
    Plane<std::uint8_t> src(30, 9);
    src.Random(5, 255);
    Plane<std::uint16_t> src16(30, 9);
    src16.Random(6, 65535);
    for (PrimInterpolation kind : kKinds) {
        PrimResizePlan plan, plan16;
        Plane<std::uint8_t> whole(60, 18), banded(60, 18);
        Plane<std::uint16_t> whole16(60, 18), banded16(60, 18);
        const PrimRect roi{0, 0, 30, 9};
        ASSERT_EQ(plan.Prepare(PRIM_SAMPLE_8U, src.Size(), src.Step(), roi, whole.Step(),
                               whole.Size(), 2, 2, kind),
                  PRIM_OK);
        ASSERT_EQ(plan16.Prepare(PRIM_SAMPLE_16U, src16.Size(), src16.Step(), roi, whole16.Step(),
                                 whole16.Size(), 2, 2, kind),
                  PRIM_OK);
        ASSERT_EQ(plan.DestinationRows(), 18);
        for (const LevelVariant& v : LevelVariants()) {
            ForcedVariant forced(v);
            whole.Fill(kUntouched);
            whole16.Fill(kUntouched);
            ASSERT_EQ(RunPlan(plan, src.Origin(), whole.Origin()), PRIM_OK);
            ASSERT_EQ(RunPlan(plan16, src16.Origin(), whole16.Origin()), PRIM_OK);
            for (std::int32_t band : {1, 3, 7}) {
                SCOPED_TRACE("kind " + std::to_string(kind) + " " + v.Name() + " bands of " +
                             std::to_string(band));
                banded.Fill(kUntouched);
                banded16.Fill(kUntouched);
                for (std::int32_t first = 0; first < 18; first += band) {
                    // Bands of 7 cover rows 0 to 6, 7 to 13 and 14 to 17, so the last one is cut
                    // to 4 rows.
                    const std::int32_t rows = std::min(band, 18 - first);
                    // The source pointer stays at the region's origin for every band, while the
                    // destination pointer is that of the band's own first row. The plan finds the
                    // source rows from the number of the first destination row.
                    ASSERT_EQ(prim_resize_8u_c1_plan_rows(plan, src.Origin(), &banded.At(0, first),
                                                          first, rows),
                              PRIM_OK);
                    ASSERT_EQ(prim_resize_16u_c1_plan_rows(plan16, src16.Origin(),
                                                           &banded16.At(0, first), first, rows),
                              PRIM_OK);
                }
                EXPECT_EQ(banded.Storage(), whole.Storage());
                EXPECT_EQ(banded16.Storage(), whole16.Storage());
            }
        }
        // Ranges outside the destination's rows are refused.
        for (const auto& [first, count] : {std::pair{-1, 2}, {0, 0}, {17, 2}, {18, 1}, {0, 19}}) {
            // With 18 rows these ranges start before row 0, hold no row, run past the end (17 + 2
            // = 19), start just behind the last row, or are longer than the image. An empty range
            // is an error, not a call that does nothing.
            EXPECT_EQ(
                prim_resize_8u_c1_plan_rows(plan, src.Origin(), banded.Origin(), first, count),
                PRIM_ERR_SIZE);
        }
    }
}
