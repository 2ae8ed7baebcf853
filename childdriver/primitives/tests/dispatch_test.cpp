/*
 * Checks that a primitive call reaches the right column of the function table and that the choice
 * of column does not change its result. The column follows from two shared values, the level and
 * the AVX2 choice, which the tests set through ForcedLevel, an override or fresh detection. Rows
 * of spy functions show which column is taken, pointer comparisons show what the real table holds,
 * and a chain of public calls compares the bytes each runnable column produces.
 */
#include "childdriver/primitives/prim_dispatch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "childdriver/primitives/prim_ops.h"
#include "childdriver/primitives/tests/prim_test_support.h"

using prim_test::ForcedLevel;
using prim_test::Image;
using prim_test::ColumnName;
using prim_test::RunnableColumns;

namespace {

// The level in force when the library is loaded, before any detection.
const PrimCpuLevel kLevelAtLoad = prim_cpu_level.load();

// Reports its number twice, through the pointer and as the result, so a test sees both that the
// arguments reached the function and that its status came back.
template <int kLevel>
PrimStatus Spy(int* seen) {
    *seen = kLevel;
    return kLevel;
}

}  // namespace

// The constant was filled during static initialisation, before any test could run detection, so
// the position of this test among the others does not matter.
TEST(Dispatch, LevelIsZeroAtLoad) { EXPECT_EQ(kLevelAtLoad, PRIM_CPU_GENERIC); }

TEST(Dispatch, EntryCallsTheColumnOfTheLevelInForce) {
    // The AVX2 column is taken at level 4 only, and only when AVX2 is chosen.
    using SpyFn = PrimStatus(int*);
    // Entries must stand in column order, because each spy's number is compared with the index
    // that selected it.
    const PrimLevelTable<SpyFn> row{Spy<0>, Spy<1>, Spy<2>, Spy<3>, Spy<4>, Spy<kPrimAvx2Column>};
    for (int level = 0; level < kPrimLevelCount; ++level) {
        for (bool avx2 : {false, true}) {
            SCOPED_TRACE("level " + std::to_string(level) + (avx2 ? " with AVX2" : ""));
            ForcedLevel forced(level, avx2);
            // Stops here if forcing the level failed, so that this is not mistaken for a wrong
            // dispatch.
            ASSERT_EQ(prim_cpu_level.load(), level);
            const int column = (avx2 && level == PRIM_CPU_SSSE3) ? kPrimAvx2Column : level;
            // No spy writes -1, so a call that reaches none of them shows up.
            int seen = -1;
            EXPECT_EQ(PrimDispatch(row, &seen), column);
            EXPECT_EQ(seen, column);
        }
    }
}

// Five primitives have an AVX2 kernel of their own; the four others checked here repeat the level
// 4 pointer. Giving one of those its own kernel means changing its line here.
TEST(Dispatch, Avx2ColumnHoldsTheAvx2KernelsAndRepeatsLevelFourElsewhere) {
    const PrimDispatchTable& t = prim_dispatch_table;
    constexpr int kAvx2 = kPrimAvx2Column;
    EXPECT_EQ(t.interleave_8u_p4[kAvx2], prim_interleave_8u_p4_avx2);
    EXPECT_EQ(t.interleave_8u_p3[kAvx2], prim_interleave_8u_p3_avx2);
    EXPECT_EQ(t.interleave_16u_p3[kAvx2], prim_interleave_16u_p3_avx2);
    EXPECT_EQ(t.add_scaled_8u_c1_inplace[kAvx2], prim_add_scaled_8u_c1_inplace_avx2);
    EXPECT_EQ(t.add_scaled_16u_c1_inplace[kAvx2], prim_add_scaled_16u_c1_inplace_avx2);
    EXPECT_EQ(t.resize_8u_c1[kAvx2], t.resize_8u_c1[PRIM_CPU_SSSE3]);
    EXPECT_EQ(t.shift_right_8u_c1_inplace[kAvx2], t.shift_right_8u_c1_inplace[PRIM_CPU_SSSE3]);
    EXPECT_EQ(t.lut_8u_c1_inplace[kAvx2], t.lut_8u_c1_inplace[PRIM_CPU_SSSE3]);
    EXPECT_EQ(t.lut_16u_c3_inplace[kAvx2], t.lut_16u_c3_inplace[PRIM_CPU_SSSE3]);
}

TEST(Dispatch, DetectionChoosesTheAvx2KernelsOnThisHost) {
    if (!prim_test::HostHasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
    prim_init_cpu_level();
    EXPECT_EQ(prim_cpu_level.load(), PRIM_CPU_SSSE3);
    EXPECT_EQ(prim_avx2_kernels.load(), 1);
    EXPECT_EQ(prim_dispatch_column(), kPrimAvx2Column);
    {
        orva::cpu::ScopedAvx2KernelOverride off(false);
        prim_init_cpu_level();
        EXPECT_EQ(prim_dispatch_column(), PRIM_CPU_SSSE3);
    }
    // This test has no fixture to restore the state. Detection has to run again after the override
    // is gone, or later tests would find the AVX2 kernels switched off.
    prim_init_cpu_level();
}

// Level 1 shares the level 0 function for the 8-bit interleaves only; the 16-bit interleave and
// the lookup table differ already there. The loop requires a new function at each step from level
// 0 to 4 for the two primitives it names.
TEST(Dispatch, EightBitInterleavesRunTheReferenceAtLevelOne) {
    const PrimDispatchTable& t = prim_dispatch_table;
    EXPECT_EQ(t.interleave_8u_p4[1], t.interleave_8u_p4[0]);
    EXPECT_EQ(t.interleave_8u_p3[1], t.interleave_8u_p3[0]);
    EXPECT_NE(t.interleave_16u_p3[1], t.interleave_16u_p3[0]);
    EXPECT_NE(t.lut_8u_c1_inplace[1], t.lut_8u_c1_inplace[0]);
    for (int level = 1; level < kPrimLevelCount; ++level) {
        EXPECT_NE(t.add_scaled_8u_c1_inplace[level], t.add_scaled_8u_c1_inplace[level - 1]);
        EXPECT_NE(t.shift_right_16u_c1_inplace[level], t.shift_right_16u_c1_inplace[level - 1]);
    }
}

TEST(Dispatch, PublicEntriesGiveTheSameResultAtEveryLevel) {
    // A short chain of public calls, as the Bayer filter and white balance make
    // them; every forced level must end with the bytes of level 0.
    auto chain = [](Image& a, Image& b, Image& out, Image& out16) {
        // Calls work on the results of earlier ones, so a wrong byte from an early kernel carries
        // on to the end. Widths of 97 and 45 samples are no multiple of a vector, which leaves a
        // tail to handle.
        ASSERT_EQ(prim_shift_right_8u_c1_inplace(1, a.data(), 100, 97, 3), PRIM_OK);
        ASSERT_EQ(prim_shift_right_16u_c1_inplace(3, b.data16(), 100, 45, 3), PRIM_OK);
        ASSERT_EQ(prim_add_scaled_8u_c1_inplace(a.data(), 100, b.data(), 100, 97, 3, 0), PRIM_OK);
        ASSERT_EQ(prim_add_scaled_16u_c1_inplace(a.data16(), 100, b.data16(), 100, 45, 3, 1), PRIM_OK);
        const std::uint8_t* p4[] = {a.data(), b.data(), a.row(1), b.row(1)};
        ASSERT_EQ(prim_interleave_8u_p4(p4, 100, out.data(), 400, {97, 2}), PRIM_OK);
        // The four-plane call filled rows 0 and 1, so this one takes row 2 and both results
        // survive until the lookup tables run.
        ASSERT_EQ(prim_interleave_8u_p3(p4, 100, out.row(2), 400, {97, 1}), PRIM_OK);
        const std::uint16_t* p3[] = {a.data16(), b.data16(), b.data16()};
        ASSERT_EQ(prim_interleave_16u_p3(p3, 100, out16.data16(), 400, {45, 3}), PRIM_OK);
        // The same levels serve 8-bit and 16-bit samples; 300 lies above anything an 8-bit sample
        // can hold.
        const std::int32_t lv[] = {0, 50, 100, 300};
        const std::int32_t va[] = {7, 60, 200, 0};
        const std::int32_t* v4[] = {va, va, va, va};
        const std::int32_t* l4[] = {lv, lv, lv, lv};
        const std::int32_t n4[] = {4, 4, 4, 4};
        ASSERT_EQ(prim_lut_8u_c1_inplace(out.data(), 400, {97, 1}, va, lv, 4), PRIM_OK);
        ASSERT_EQ(prim_lut_8u_c3_inplace(out.row(1), 400, {97, 1}, v4, l4, n4), PRIM_OK);
        ASSERT_EQ(prim_lut_8u_c4_inplace(out.row(2), 400, {97, 1}, v4, l4, n4), PRIM_OK);
        ASSERT_EQ(prim_lut_16u_c1_inplace(out16.data16(), 400, {45, 1}, va, lv, 4), PRIM_OK);
        ASSERT_EQ(prim_lut_16u_c3_inplace(reinterpret_cast<std::uint16_t*>(out16.row(1)), 400, {45, 2}, v4, l4, n4), PRIM_OK);
    };
    std::vector<std::uint8_t> reference;
    // The first column to run supplies the reference, so the others are compared with level 0 only
    // as long as RunnableColumns lists it first.
    for (int column : RunnableColumns()) {
        SCOPED_TRACE(ColumnName(column));
        const ForcedLevel forced = ForcedLevel::OfColumn(column);
        ASSERT_EQ(prim_dispatch_column(), column);
        // Fixed seeds give every column identical starting bytes. The images must be built anew
        // each time because the calls change them in place.
        Image a(100, 3, 100, 0, 1);
        Image b(100, 3, 100, 0, 2);
        Image out(400, 3, 400, 0, 3);
        Image out16(400, 3, 400, 0, 4);
        // A failed ASSERT inside the lambda returns from the lambda only, so the snapshots below
        // are still taken and compared.
        chain(a, b, out, out16);
        std::vector<std::uint8_t> all = a.Snapshot();
        for (Image* img : {&b, &out, &out16}) {
            const std::vector<std::uint8_t> s = img->Snapshot();
            all.insert(all.end(), s.begin(), s.end());
        }
        if (reference.empty()) {
            reference = all;
        } else {
            EXPECT_EQ(all, reference);
        }
    }
}
