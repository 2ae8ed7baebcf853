#include "platform/cpu/cpuid_source.h"

#include <gtest/gtest.h>

#include "platform/cpu/fake_cpuid.h"
#include "platform/cpu/level_override.h"

using orva::cpu::CpuidRegs;
using orva::cpu::CurrentCpuid;
using orva::cpu::FakeCpuid;
using orva::cpu::LevelOverride;
using orva::cpu::RealCpuid;
using orva::cpu::ScopedCpuidSource;
using orva::cpu::ScopedLevelOverride;

TEST(RealCpuid, X86_64ProcessorHasCpuidAndSse2) {
    RealCpuid real;
    ASSERT_TRUE(real.HasCpuid());
    EXPECT_GE(real.Query(0).eax, 1u);
    EXPECT_NE(real.Query(1).edx & (1u << 26), 0u) << "every x86-64 processor has SSE2";
}

TEST(FakeCpuid, AnswersDumpedLeavesAndZerosElsewhere) {
    FakeCpuid fake({{0, 0, {5, 1, 2, 3}}, {4, 1, {7, 0, 0, 0}}});
    EXPECT_TRUE(fake.HasCpuid());
    EXPECT_EQ(fake.Query(0).ecx, 2u);
    EXPECT_EQ(fake.Query(4, 1).eax, 7u);
    EXPECT_EQ(fake.Query(4, 0).eax, 0u);
    EXPECT_EQ(fake.Query(0x80000000).eax, 0u);
    fake.Set(0, 0, {9, 9, 9, 9});
    EXPECT_EQ(fake.Query(0).eax, 9u);
    EXPECT_FALSE(FakeCpuid().HasCpuid());
}

TEST(CurrentCpuid, ScopedSourceIsInstalledAndRestored) {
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
            ScopedLevelOverride inner(0);
            EXPECT_EQ(LevelOverride(), 0);
        }
        EXPECT_EQ(LevelOverride(), 3);
    }
    EXPECT_FALSE(LevelOverride().has_value());
}
