/*
 * Checks the in-place and two-image right shifts at the different instruction-set levels. The
 * tables below give one function per level, and a test picks its entry by level number. Fixed
 * values pin down the arithmetic, a sweep over layouts compares whole buffers with a scalar
 * reference, and bad arguments must return the right status and leave the image as it was. The
 * tests that really shift samples keep to RunnableLevels(), while the argument checks go through
 * every level.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "childdriver/primitives/prim_levels.h"
#include "childdriver/primitives/tests/prim_test_support.h"

using prim_test::Describe;
using prim_test::ForEachLayout;
using prim_test::Image;
using prim_test::Layout;
using prim_test::RunnableLevels;

namespace {

// Indexed by level number, so the entries must stay in the order of the levels, and a new level
// needs an entry in all three tables.
constexpr PrimShiftInplace8uFn* kShift8u[] = {
    prim_shift_right_8u_c1_inplace_generic, prim_shift_right_8u_c1_inplace_sse,
    prim_shift_right_8u_c1_inplace_sse2, prim_shift_right_8u_c1_inplace_sse3,
    prim_shift_right_8u_c1_inplace_ssse3};
constexpr PrimShiftInplace16uFn* kShift16u[] = {
    prim_shift_right_16u_c1_inplace_generic, prim_shift_right_16u_c1_inplace_sse,
    prim_shift_right_16u_c1_inplace_sse2, prim_shift_right_16u_c1_inplace_sse3,
    prim_shift_right_16u_c1_inplace_ssse3};
constexpr PrimShift8uFn* kShiftTwo8u[] = {prim_shift_right_8u_c1_generic, prim_shift_right_8u_c1_sse,
                                          prim_shift_right_8u_c1_sse2, prim_shift_right_8u_c1_sse3,
                                          prim_shift_right_8u_c1_ssse3};

}  // namespace

// Counts may reach or pass the sample width and must then give 0, although a plain C++ shift by
// 4294967295 would be undefined. A count of 0 must leave the value alone. The shift is logical:
// 0x8100 >> 9 is 0x40, where a sign-extending 16-bit shift would give 0xFFC0.
TEST(ShiftRight, SampleValues) {
    struct Case {
        int bits;
        std::uint32_t count;
        std::uint32_t in;
        std::uint32_t out;
    };
    const Case cases[] = {
        {8, 1, 255, 127},     {8, 1, 1, 0},          {8, 1, 128, 64},   {8, 7, 255, 1},
        {8, 7, 127, 0},       {8, 8, 255, 0},        {8, 9, 255, 0},    {8, 4294967295u, 255, 0},
        {8, 0, 200, 200},     {16, 1, 65535, 32767}, {16, 15, 65535, 1}, {16, 15, 32767, 0},
        {16, 16, 65535, 0},   {16, 0x80000000u, 65535, 0}, {16, 0, 40000, 40000}, {16, 9, 0x8100, 0x40},
    };
    for (int level : RunnableLevels()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(level) + ": " + std::to_string(c.in) + " >> " + std::to_string(c.count));
            // 37 samples: vector blocks and a one-sample tail all see the value.
            Image img(2 * 37, 1, 2 * 37, 1, 3);
            if (c.bits == 8) {
                std::memset(img.data(), static_cast<int>(c.in), 37);
                ASSERT_EQ(kShift8u[level](c.count, img.data(), 37, 37, 1), PRIM_OK);
                for (int x = 0; x < 37; ++x) ASSERT_EQ(img.data()[x], c.out);
            } else {
                for (int x = 0; x < 37; ++x) img.SetSample16(0, x, static_cast<std::uint16_t>(c.in));
                // The step is in bytes but the width in samples, hence 74 for 37 samples of two
                // bytes.
                ASSERT_EQ(kShift16u[level](c.count, img.data16(), 74, 37, 1), PRIM_OK);
                for (int x = 0; x < 37; ++x) ASSERT_EQ(img.Sample16(0, x), c.out);
            }
        }
    }
}

TEST(ShiftRight, EveryLevelMatchesTheReferenceOverTheSweep) {
    const std::vector<int> levels = RunnableLevels();
    for (int sampleBytes : {1, 2}) {
        for (std::uint32_t count : {1u, 3u, 7u, 13u}) {
            // At 8 bits this drops only count 13, which would turn every sample into 0;
            // SampleValues covers such counts.
            if (sampleBytes == 1 && count > 7) continue;
            ForEachLayout([&](const Layout& l) {
                const std::int32_t rowBytes = l.width * sampleBytes;
                const std::int32_t step = l.Step(rowBytes) + 1;  // steps of any parity
                Image ref(rowBytes, l.height, step, l.offset, count * 977 + l.width);
                const std::vector<std::uint8_t> input = ref.Snapshot();
                // Starts as a copy of the whole buffer, so bytes before the first row and between
                // rows keep their input values, and the final comparison also catches writes
                // outside the samples.
                std::vector<std::uint8_t> want = input;
                for (std::int32_t r = 0; r < l.height; ++r) {
                    std::uint8_t* p = want.data() + l.offset + r * step;
                    for (std::int32_t x = 0; x < l.width; ++x) {
                        if (sampleBytes == 1) {
                            p[x] = static_cast<std::uint8_t>(p[x] >> count);
                        } else {
                            // Copied through memcpy because an odd offset or step can leave a
                            // 16-bit sample unaligned.
                            std::uint16_t v;
                            std::memcpy(&v, p + 2 * x, 2);
                            v = static_cast<std::uint16_t>(v >> count);
                            std::memcpy(p + 2 * x, &v, 2);
                        }
                    }
                }
                for (int level : levels) {
                    SCOPED_TRACE(Describe(level, l) + " count " + std::to_string(count));
                    // Shifting in place destroys the input, so each level gets a new image. Its
                    // arguments must equal those of ref, since want was computed from ref's
                    // contents.
                    Image img(rowBytes, l.height, step, l.offset, count * 977 + l.width);
                    const PrimStatus s = sampleBytes == 1
                                             ? kShift8u[level](count, img.data(), step, l.width, l.height)
                                             : kShift16u[level](count, img.data16(), step, l.width, l.height);
                    // A failed ASSERT returns from the lambda only, so the sweep goes on with the
                    // next layout.
                    ASSERT_EQ(s, PRIM_OK);
                    ASSERT_TRUE(img.SameAs(want));
                }
            });
        }
    }
}

TEST(ShiftRight, TwoImageFormReadsSourceAndWritesDestination) {
    for (int level : RunnableLevels()) {
        Image src(50, 2, 53, 3, 1);
        Image dst(50, 2, 51, 0, 2);
        const std::vector<std::uint8_t> srcBefore = src.Snapshot();
        ASSERT_EQ(kShiftTwo8u[level](src.data(), 53, 2, dst.data(), 51, 50, 2), PRIM_OK);
        EXPECT_TRUE(src.SameAs(srcBefore));
        for (int r = 0; r < 2; ++r) {
            for (int x = 0; x < 50; ++x) ASSERT_EQ(dst.row(r)[x], src.row(r)[x] >> 2);
        }
        // Count 0 must still copy: dst holds the samples shifted by 2 from the call before, so
        // skipping the work would show.
        ASSERT_EQ(kShiftTwo8u[level](src.data(), 53, 0, dst.data(), 51, 50, 2), PRIM_OK);
        EXPECT_EQ(std::memcmp(dst.row(1), src.row(1), 50), 0);
    }
}

// A null pointer is reported before a bad step, and a bad step before a bad size. Neither count 0
// nor an oversized count may skip these checks.
TEST(ShiftRight, ChecksInOrderAndWriteNothing) {
    struct Case {
        const char* name;
        bool null;
        std::int32_t step, width, height;
        std::uint32_t count;
        PrimStatus status;
    };
    const Case cases[] = {
        {"step 0 with count 0", false, 0, 4, 2, 0, PRIM_ERR_STEP},
        {"step -1 with count 100", false, -1, 4, 2, 100, PRIM_ERR_STEP},
        {"null image with step 0", true, 0, 4, 2, 1, PRIM_ERR_NULL_POINTER},
        {"width 0 with a valid step", false, 16, 0, 2, 1, PRIM_ERR_SIZE},
        {"height 0 with count 9", false, 16, 4, 0, 9, PRIM_ERR_SIZE},
        {"step before size", false, 0, 0, 0, 1, PRIM_ERR_STEP},
    };
    Image img(32, 2, 16, 0, 4);
    const std::vector<std::uint8_t> before = img.Snapshot();
    // Covers all levels, runnable or not, because each call is expected to fail on its arguments.
    // A case that succeeds would need RunnableLevels() instead.
    for (int level = 0; level < kPrimLevelCount; ++level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
            std::uint8_t* p = c.null ? nullptr : img.data();
            EXPECT_EQ(kShift8u[level](c.count, p, c.step, c.width, c.height), c.status);
            EXPECT_EQ(kShift16u[level](c.count, reinterpret_cast<std::uint16_t*>(p), c.step, c.width,
                                       c.height),
                      c.status);
        }
        EXPECT_EQ(kShiftTwo8u[level](img.data(), 16, 1, img.data(), 0, 4, 2), PRIM_ERR_STEP);
        EXPECT_EQ(kShiftTwo8u[level](img.data(), 16, 1, nullptr, 16, 4, 2), PRIM_ERR_NULL_POINTER);
    }
    EXPECT_TRUE(img.SameAs(before));
}
