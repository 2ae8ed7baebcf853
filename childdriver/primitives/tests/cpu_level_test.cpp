/*
 * Runs processor classification, level detection, the AVX2 kernel choice and the cache lookups
 * against scripted CPUID answers. A test that needs a given processor fills a CpuProfile, turns it
 * into a FakeCpuid with MakeCpu and installs that through a ScopedCpuidSource before it calls a
 * query. prim_init_cpu_level stores its results in prim_cpu_level and prim_avx2_kernels, which the
 * whole process shares, so it has to run before either is read. Overrides likewise count only if
 * they are in place when detection runs.
 */
#include <gtest/gtest.h>

#include "childdriver/primitives/cache_descriptors.h"
#include "childdriver/primitives/prim_cpu.h"
#include "childdriver/primitives/tests/prim_test_support.h"
#include "platform/cpu/level_override.h"

using orva::cpu::FakeCpuid;
using orva::cpu::ScopedCpuidSource;
using prim_test::CpuProfile;
using prim_test::MakeCpu;
using prim_test::WithAvx2;

namespace {

// Restores the level detected on the real processor after a test.
class CpuLevelTest : public ::testing::Test {
protected:
    // Runs after the test body has returned, when its local CPUID sources and overrides are
    // already destroyed, so detection sees the real processor again. Without it the last faked
    // level would leak into later tests.
    void TearDown() override { prim_init_cpu_level(); }
};

// Sets only the family and five feature flags. Vendor, x64, hyperthreading, core count and leaf
// limits keep the CpuProfile defaults, so a case that depends on one of them has to change it
// afterwards.
CpuProfile Intel(std::uint32_t family, bool mmx, bool sse, bool sse2, bool sse3, bool ssse3) {
    CpuProfile p;
    p.family = family;
    p.mmx = mmx;
    p.sse = sse;
    p.sse2 = sse2;
    p.sse3 = sse3;
    p.ssse3 = ssse3;
    return p;
}

// The field holds the core count minus one, so 4 cores are stored as 3. The count must be at least
// 1, because 0 would wrap around in unsigned arithmetic.
CpuProfile WithCores(CpuProfile p, std::uint32_t cores) {
    p.coreBits = cores - 1;
    return p;
}

// Changes nothing but the vendor, so a pair of cases can show its effect alone: family 6 with SSE2
// gives code 9 and PRIM_OK, while the same features from another vendor give 65 and a warning.
CpuProfile Other(CpuProfile p) {
    p.vendor = "AuthenticAMD";
    return p;
}

// The code is what prim_classify_cpu returns; the level and status come from prim_init_cpu_level.
// The level can be lower than the one the code stands for, because it is capped by the features
// present: family 7 without SSE keeps code 16, which maps to level 1, but stores level 0.
struct ClassifyCase {
    const char* name;
    CpuProfile cpu;
    std::int32_t code;
    PrimCpuLevel level;
    PrimStatus status;
};

}  // namespace

// For the listed Intel families the code depends on family, features and core count: family 6 with
// SSE3 gives 10 for one core and 11 for two. Other vendors and unlisted families go by features,
// and only another vendor brings the warning.
TEST_F(CpuLevelTest, ClassifiesEveryProfile) {
    CpuProfile noX64 = Intel(15, true, true, true, true, false);
    noX64.x64 = false;
    // Hyperthreading counts only when the flag is set and more than one logical processor is
    // reported. Two logical processors give code 7; the copy below, with one, falls back to code
    // 6.
    CpuProfile p4ht = Intel(15, true, true, true, false, false);
    p4ht.htt = true;
    p4ht.logical = 2;
    CpuProfile p4htOneLogical = p4ht;
    p4htOneLogical.logical = 1;
    const ClassifyCase cases[] = {
        {"family 5 without MMX", Intel(5, false, false, false, false, false), 1, 0, PRIM_OK},
        {"family 5 with MMX", Intel(5, true, false, false, false, false), 2, 0, PRIM_OK},
        {"family 6 no MMX", Intel(6, false, false, false, false, false), 3, 0, PRIM_OK},
        {"family 6 MMX", Intel(6, true, false, false, false, false), 4, 0, PRIM_OK},
        {"family 6 SSE", Intel(6, true, true, false, false, false), 5, 1, PRIM_OK},
        {"family 6 SSE2", Intel(6, true, true, true, false, false), 9, 2, PRIM_OK},
        {"family 6 SSE3 one core", WithCores(Intel(6, true, true, true, true, false), 1), 10, 3, PRIM_OK},
        {"family 6 SSE3 two cores", WithCores(Intel(6, true, true, true, true, false), 2), 11, 3, PRIM_OK},
        {"family 6 SSSE3 two cores", WithCores(Intel(6, true, true, true, true, true), 2), 33, 4, PRIM_OK},
        {"family 6 SSSE3 four cores", WithCores(Intel(6, true, true, true, true, true), 4), 34, 4, PRIM_OK},
        {"family 7", Intel(7, true, true, false, false, false), 16, 1, PRIM_OK},
        {"family 7 without SSE is capped", Intel(7, false, false, false, false, false), 16, 0, PRIM_OK},
        {"family 15 without SSE2", Intel(15, true, true, false, false, false), 17, 1, PRIM_OK},
        {"family 15 SSE3 without x64", noX64, 8, 3, PRIM_OK},
        {"family 15 SSE3 x64", Intel(15, true, true, true, true, false), 32, 3, PRIM_OK},
        {"family 15 SSSE3 x64 two cores", WithCores(Intel(15, true, true, true, true, true), 2), 33, 4, PRIM_OK},
        {"family 15 SSSE3 x64 four cores", WithCores(Intel(15, true, true, true, true, true), 4), 34, 4, PRIM_OK},
        {"family 15 SSE2 no HT", Intel(15, true, true, true, false, false), 6, 2, PRIM_OK},
        {"family 15 SSE2 HT", p4ht, 7, 2, PRIM_OK},
        {"family 15 HT flag with one logical", p4htOneLogical, 6, 2, PRIM_OK},
        // SSSE3 without SSE3: the code names level 4, the processor has only level 2.
        {"family 15 SSSE3 without SSE3", Intel(15, true, true, true, false, true), 67, 2, PRIM_OK},
        {"unlisted family takes the feature rule", Intel(4, true, true, true, true, false), 66, 3, PRIM_OK},
        {"other vendor SSSE3 four cores", WithCores(Other(Intel(6, true, true, true, true, true)), 4), 34, 4,
         PRIM_WARN_CPU_NOT_RECOGNIZED},
        {"other vendor SSSE3", Other(Intel(6, true, true, true, true, true)), 33, 4, PRIM_WARN_CPU_NOT_RECOGNIZED},
        {"other vendor SSE3", Other(Intel(6, true, true, true, true, false)), 66, 3, PRIM_WARN_CPU_NOT_RECOGNIZED},
        {"other vendor SSE2", Other(Intel(6, true, true, true, false, false)), 65, 2, PRIM_WARN_CPU_NOT_RECOGNIZED},
        {"other vendor SSE", Other(Intel(6, true, true, false, false, false)), 64, 1, PRIM_WARN_CPU_NOT_RECOGNIZED},
        {"other vendor none", Other(Intel(6, true, false, false, false, false)), 0, 0, PRIM_WARN_CPU_NOT_RECOGNIZED},
        {"other vendor SSSE3 without SSE3", Other(Intel(6, true, true, true, false, true)), 33, 2,
         PRIM_WARN_CPU_NOT_RECOGNIZED},
    };
    for (const ClassifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake is declared before the scope and so destroyed after it, which keeps the source
        // alive for as long as it is installed.
        const FakeCpuid cpu = MakeCpu(c.cpu);
        ScopedCpuidSource scope(cpu);
        EXPECT_EQ(prim_classify_cpu(), c.code);
        // Has to come before the load below, which would otherwise see the level left by the
        // previous case.
        EXPECT_EQ(prim_init_cpu_level(), c.status);
        EXPECT_EQ(prim_cpu_level.load(), c.level);
    }
}

// The first five variants each take one condition away from a profile that has them all, so a
// query that skips one check fails in exactly one row. The last two rows keep AVX2 but lower the
// level.
TEST_F(CpuLevelTest, Avx2KernelsNeedLevelFourAndSavedYmmState) {
    const CpuProfile ssse3 = WithCores(Intel(6, true, true, true, true, true), 4);
    CpuProfile noOsSupport = WithAvx2(ssse3);
    // XCR0 bit 2 stands for the YMM state and is clear in 0x3. AVX instructions fault when the
    // system has not enabled that state, whatever the feature bits say.
    noOsSupport.xcr0 = 0x3;  // the system saves x87 and SSE state only
    CpuProfile noOsxsave = WithAvx2(ssse3);
    // Without OSXSAVE the XGETBV instruction cannot be executed, so XCR0 cannot be asked and the
    // answer has to be no.
    noOsxsave.osxsave = false;
    CpuProfile noAvx = WithAvx2(ssse3);
    noAvx.avx = false;
    CpuProfile lowMaxLeaf = WithAvx2(ssse3);
    // The AVX2 bit lives in leaf 7. Intel processors answer a leaf above the maximum with the data
    // of their highest basic leaf, so the limit must be checked before the bit is believed.
    lowMaxLeaf.maxLeaf = 6;  // leaf 7 is not there to read
    CpuProfile noAvx2Bit = WithAvx2(ssse3);
    noAvx2Bit.avx2 = false;
    // The processor's ability and the kernel choice are kept apart, since at level 3 the first is
    // 1 and the second 0.
    struct Case {
        const char* name;
        CpuProfile cpu;
        std::int32_t hasAvx2;
        PrimCpuLevel level;
        std::int32_t kernels;
    };
    const Case cases[] = {
        {"level 4 with AVX2", WithAvx2(ssse3), 1, PRIM_CPU_SSSE3, 1},
        {"other vendor with AVX2", WithAvx2(Other(ssse3)), 1, PRIM_CPU_SSSE3, 1},
        {"level 4 without AVX2", ssse3, 0, PRIM_CPU_SSSE3, 0},
        {"YMM state not saved", noOsSupport, 0, PRIM_CPU_SSSE3, 0},
        {"XGETBV not enabled", noOsxsave, 0, PRIM_CPU_SSSE3, 0},
        {"no AVX", noAvx, 0, PRIM_CPU_SSSE3, 0},
        {"highest leaf below 7", lowMaxLeaf, 0, PRIM_CPU_SSSE3, 0},
        {"AVX without AVX2", noAvx2Bit, 0, PRIM_CPU_SSSE3, 0},
        // AVX2 is a choice within level 4 only.
        {"AVX2 at level 3", WithAvx2(Intel(6, true, true, true, true, false)), 1, PRIM_CPU_SSE3, 0},
        {"AVX2 at a capped level", WithAvx2(Intel(15, true, true, true, false, true)), 1, PRIM_CPU_SSE2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeCpuid cpu = MakeCpu(c.cpu);
        ScopedCpuidSource scope(cpu);
        EXPECT_EQ(prim_has_avx2(), c.hasAvx2);
        prim_init_cpu_level();
        EXPECT_EQ(prim_cpu_level.load(), c.level);
        EXPECT_EQ(prim_avx2_kernels.load(), c.kernels);
        // Without AVX2 kernels the column number equals the level, so the capped profile with AVX2
        // dispatches to column 2.
        EXPECT_EQ(prim_dispatch_column(), c.kernels ? kPrimAvx2Column : c.level);
    }
    {
        // A default FakeCpuid offers no usable CPUID, and the query must then answer 0 instead of
        // reading leaf 7.
        const FakeCpuid none;
        ScopedCpuidSource scope(none);
        EXPECT_EQ(prim_has_avx2(), 0);
    }
}

// The override replaces the AVX2 query but not the level condition: forcing it on works at level 4
// without AVX2 and has no effect at level 3. Only the stored choice is read and no kernel runs, so
// the host needs no AVX2.
TEST_F(CpuLevelTest, Avx2OverrideForcesTheChoiceAtLevelFourOnly) {
    const FakeCpuid withAvx2 = MakeCpu(WithAvx2(Intel(6, true, true, true, true, true)));
    const FakeCpuid withoutAvx2 = MakeCpu(Intel(6, true, true, true, true, true));
    const FakeCpuid sse3 = MakeCpu(Intel(6, true, true, true, true, false));
    struct Case {
        const char* name;
        // Points at one of the fakes above, which must outlive the loop.
        const FakeCpuid* cpu;
        bool force;
        std::int32_t kernels;
    };
    const Case cases[] = {
        {"off on an AVX2 processor", &withAvx2, false, 0},
        {"on at level 4 without AVX2", &withoutAvx2, true, 1},
        {"on at level 3", &sse3, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedCpuidSource scope(*c.cpu);
        // Must exist before prim_init_cpu_level, which makes the kernel choice.
        orva::cpu::ScopedAvx2KernelOverride force(c.force);
        prim_init_cpu_level();
        EXPECT_EQ(prim_avx2_kernels.load(), c.kernels);
    }
}

TEST_F(CpuLevelTest, NoCpuidGivesLevelZeroAndWarning) {
    const FakeCpuid none;
    ScopedCpuidSource scope(none);
    // Plants a level that detection has to overwrite. Starting from 0, the test would pass even if
    // prim_init_cpu_level stored nothing.
    prim_cpu_level.store(3);
    EXPECT_EQ(prim_classify_cpu(), 0);
    EXPECT_EQ(prim_init_cpu_level(), PRIM_WARN_CPU_NOT_RECOGNIZED);
    EXPECT_EQ(prim_cpu_level.load(), PRIM_CPU_GENERIC);
    EXPECT_EQ(prim_cpu_cores(), 1);
}

// Checks the plain mapping, without the cap by features: 67 maps to level 4 here, though a
// processor with that code can end at level 2. Codes outside the list, such as 12 and 99, map to
// 0.
TEST_F(CpuLevelTest, LevelOfCodeTable) {
    const std::pair<std::int32_t, PrimCpuLevel> table[] = {
        {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {16, 1}, {17, 1}, {64, 1}, {6, 2},
        {7, 2}, {9, 2}, {65, 2}, {8, 3}, {10, 3}, {11, 3}, {32, 3}, {66, 3}, {33, 4}, {34, 4},
        {35, 4}, {67, 4}, {12, 0}, {99, 0}};
    for (const auto& [code, level] : table) EXPECT_EQ(prim_level_of_code(code), level) << code;
}

// Uses the host's own CPUID, so apart from flags that any x86-64 processor must have it asserts
// lower bounds only. SSE2 belongs to the x86-64 baseline, which makes level 2 the least a 64-bit
// build can meet.
TEST_F(CpuLevelTest, RealProcessorGetsAtLeastSse2) {
    EXPECT_EQ(prim_has_cpuid(), 1);
    prim_init_cpu_level();
    EXPECT_GE(prim_cpu_level.load(), PRIM_CPU_SSE2);
    EXPECT_EQ(prim_has_sse2(), 1);
    EXPECT_EQ(prim_has_x64(), 1);
    EXPECT_GE(prim_cpu_cores(), 1);
}

// A valid level wins even over a better processor. The value 9 names no level, so it is ignored
// and the detected level stands.
TEST_F(CpuLevelTest, OverrideForcesTheStoredLevel) {
    {
        orva::cpu::ScopedLevelOverride force(1);
        prim_init_cpu_level();
        EXPECT_EQ(prim_cpu_level.load(), PRIM_CPU_SSE);
    }
    {
        orva::cpu::ScopedLevelOverride invalid(9);
        prim_init_cpu_level();
        EXPECT_GE(prim_cpu_level.load(), PRIM_CPU_SSE2);
    }
}

TEST_F(CpuLevelTest, QueriesReadTheirBits) {
    CpuProfile p = Intel(6, true, true, true, false, false);
    p.maxExtLeaf = 0x80000000;  // no leaf 0x80000001: no 64-bit extension reported
    p.htt = true;
    // The flag alone is not enough: one logical processor means no hyperthreading, and raising the
    // count to 2 further down turns the answer to 1.
    p.logical = 1;
    p.maxLeaf = 3;  // no leaf 4: one core
    // Stands for 8 cores, but the highest leaf of 3 hides leaf 4, where the count is kept, so the
    // query must answer 1. Once maxLeaf is 4 the same bits give 8.
    p.coreBits = 7;
    FakeCpuid cpu = MakeCpu(p);
    ScopedCpuidSource scope(cpu);
    EXPECT_EQ(prim_has_x64(), 0);
    EXPECT_EQ(prim_has_hyperthreading(), 0);
    EXPECT_EQ(prim_cpuid_cores(), 1);
    EXPECT_EQ(prim_has_tsc(), 1);
    EXPECT_EQ(prim_has_sse3(), 0);
    EXPECT_EQ(prim_cpuid_max_leaf(), 3u);

    p.maxLeaf = 4;
    p.logical = 2;
    FakeCpuid cpu2 = MakeCpu(p);
    // Takes over while the first scope still exists; the two unwind in reverse order at the end of
    // the test.
    ScopedCpuidSource scope2(cpu2);
    EXPECT_EQ(prim_cpuid_cores(), 8);
    EXPECT_EQ(prim_has_hyperthreading(), 1);

    // Model 2 and stepping 5 are not set in this test, so they rest on the defaults behind
    // MakeCpu.
    PrimCpuFeatures f{};
    prim_read_cpu_features(&f);
    EXPECT_EQ(f.family, 6u);
    EXPECT_EQ(f.model, 2u);
    EXPECT_EQ(f.stepping, 5u);
    EXPECT_EQ(f.sse2, 1u);
    EXPECT_EQ(f.cores, 8u);
}

// Compares two lookups over the same leaf 2 registers. The built-in probe answers for Intel only
// and returns nullopt without a match; prim_cache_size uses the caller's table, takes any vendor
// and returns -1. Both need a low EAX byte of 1 and skip a register with bit 31 set.
TEST_F(CpuLevelTest, CacheProbeAndCallerTables) {
    struct Case {
        const char* name;
        const char* vendor;
        orva::cpu::CpuidRegs leaf2;
        std::optional<std::uint64_t> probe;
        std::int32_t callerSize;  // prim_cache_size with the table below
    };
    // The key 0x1243 matches descriptor 0x43, so its upper byte plays no part in the match. With
    // 0x43 and 0x49 both present the first table entry wins and gives 111, whatever the order in
    // the registers.
    const PrimCacheEntry table[] = {{0x1243, 111}, {0x49, 222}, {0, 0}};
    const Case cases[] = {
        // The probe's table lists 0x49 (4 MB) before 0x43 (512 KB).
        {"0x43 and 0x49", "GenuineIntel", {0x00004301, 0x49000000, 0, 0}, 4 * 1024 * 1024, 111},
        {"only 0x43", "GenuineIntel", {0x00430001, 0, 0, 0}, 512 * 1024, 111},
        {"count byte 2", "GenuineIntel", {0x00004302, 0x49, 0, 0}, std::nullopt, -1},
        {"bit 31 drops the register", "GenuineIntel", {0x00000001, 0x80000049, 0, 0}, std::nullopt, -1},
        {"low byte of EAX is not a descriptor", "GenuineIntel", {0x00000001, 0, 0x4D000000, 0},
         16 * 1024 * 1024, -1},
        {"other vendor", "AuthenticAMD", {0x00004301, 0, 0, 0}, std::nullopt, 111},
        {"no match", "GenuineIntel", {0x00110001, 0, 0, 0}, std::nullopt, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuProfile p;
        p.vendor = c.vendor;
        p.leaf2 = c.leaf2;
        FakeCpuid cpu = MakeCpu(p);
        ScopedCpuidSource scope(cpu);
        EXPECT_EQ(prim_probe_cache_size(), c.probe);
        EXPECT_EQ(prim_cache_size(table), c.callerSize);
    }
}

// The four sizes fit one rule: high hex digit times two to the power of the low digit, times 256
// KB. For 0x34 that is 3 * 16 * 256 KB = 12 MB. These codes are not CPUID descriptors.
TEST(CacheDescriptors, SizesFollowTheirCodes) {
    EXPECT_EQ(prim::CacheBytesOfCode(0x16), 16u << 20);
    EXPECT_EQ(prim::CacheBytesOfCode(0x34), 12u << 20);
    EXPECT_EQ(prim::CacheBytesOfCode(0x33), 6u << 20);
    EXPECT_EQ(prim::CacheBytesOfCode(0x11), 512u << 10);
}
