/*
 * Checks the real processor's basic answers, the fake's lookup, and the guards that install
 * sources and overrides. The guards change process-wide state, so each test opens them in inner
 * scopes and confirms that the earlier state is back afterwards.
 */
#include "platform/cpu/cpuid_source.h"

#include <gtest/gtest.h>

#include "platform/cpu/fake_cpuid.h"
#include "platform/cpu/level_override.h"

using orva::cpu::CpuidRegs;
using orva::cpu::CurrentCpuid;
using orva::cpu::FakeCpuid;
using orva::cpu::Avx2KernelOverride;
using orva::cpu::LevelOverride;
using orva::cpu::RealCpuid;
using orva::cpu::ScopedAvx2KernelOverride;
using orva::cpu::ScopedCpuidSource;
using orva::cpu::ScopedLevelOverride;

TEST(RealCpuid, X86_64ProcessorHasCpuidAndSse2) {
    RealCpuid real;
    ASSERT_TRUE(real.HasCpuid());
    // Leaf 0 returns the highest basic leaf, so this makes the leaf 1 query below valid.
    EXPECT_GE(real.Query(0).eax, 1u);
    EXPECT_NE(real.Query(1).edx & (1u << 26), 0u) << "every x86-64 processor has SSE2";
}

TEST(FakeCpuid, AnswersDumpedLeavesAndZerosElsewhere) {
    // Leaf 4 is dumped for subleaf 1 only, so the query for subleaf 0 must read zeros rather than
    // fall back to its neighbour.
    FakeCpuid fake({{0, 0, {5, 1, 2, 3}}, {4, 1, {7, 0, 0, 0}}});
    EXPECT_TRUE(fake.HasCpuid());
    EXPECT_EQ(fake.Query(0).ecx, 2u);
    EXPECT_EQ(fake.Query(4, 1).eax, 7u);
    EXPECT_EQ(fake.Query(4, 0).eax, 0u);
    EXPECT_EQ(fake.Query(0x80000000).eax, 0u);
    // Replaces the answer already dumped for leaf 0 instead of adding a second one that the search
    // would never reach.
    fake.Set(0, 0, {9, 9, 9, 9});
    EXPECT_EQ(fake.Query(0).eax, 9u);
    EXPECT_FALSE(FakeCpuid().HasCpuid());
    EXPECT_EQ(fake.ReadXcr0(), 0u);
    fake.SetXcr0(0x7);
    EXPECT_EQ(fake.ReadXcr0(), 0x7u);
}

TEST(RealCpuid, Xcr0IsReadOnlyWhereTheSystemEnablesIt) {
    RealCpuid real;
    const bool osxsave = (real.Query(1).ecx & (1u << 27)) != 0;
    if (!osxsave) {
        EXPECT_EQ(real.ReadXcr0(), 0u);
    } else {
        EXPECT_NE(real.ReadXcr0() & 0x3u, 0u) << "x87 and SSE state are always saved";
    }
}

TEST(CurrentCpuid, ScopedSourceIsInstalledAndRestored) {
    // Without dumps it reports no CPUID, which no x86-64 host does, so the two sources cannot be
    // confused.
    FakeCpuid none;
    {
        ScopedCpuidSource scope(none);
        EXPECT_FALSE(CurrentCpuid().HasCpuid());
    }
    EXPECT_TRUE(CurrentCpuid().HasCpuid());
}

TEST(LevelOverride, NestsAndRestores) {
    EXPECT_FALSE(LevelOverride().has_value());
    {
        ScopedLevelOverride outer(3);
        EXPECT_EQ(LevelOverride(), 3);
        {
            // Level 0 must count as a forced level, not as the absence of one.
            ScopedLevelOverride inner(0);
            EXPECT_EQ(LevelOverride(), 0);
        }
        EXPECT_EQ(LevelOverride(), 3);
    }
    EXPECT_FALSE(LevelOverride().has_value());
}

TEST(Avx2KernelOverride, NestsAndRestores) {
    EXPECT_FALSE(Avx2KernelOverride().has_value());
    {
        // Forced off has to read as a present value of false, distinct from the empty result
        // outside the scope.
        ScopedAvx2KernelOverride off(false);
        EXPECT_EQ(Avx2KernelOverride(), false);
        {
            ScopedAvx2KernelOverride on(true);
            EXPECT_EQ(Avx2KernelOverride(), true);
        }
        EXPECT_EQ(Avx2KernelOverride(), false);
    }
    EXPECT_FALSE(Avx2KernelOverride().has_value());
}
