// Processor queries over the CPUID source in force, classification of the
// processor into a code, and the level that code selects.
#include "childdriver/primitives/prim_cpu.h"

#include <x86intrin.h>

#include <array>
#include <cstring>

#include "childdriver/primitives/cache_descriptors.h"
#include "platform/cpu/cpuid_source.h"
#include "platform/cpu/level_override.h"

// Turns what CPUID reports into a kernel level and an AVX2 switch, both kept in atomics that start
// at the generic level and off. prim_init_cpu_level drives the work: it classifies the processor
// into a code, maps the code to a level, caps that by the features present, applies overrides and
// stores the outcome. The small feature queries each go back to the CPUID source instead of
// sharing a saved result. The time stamp and cache size queries stand apart from this path.
std::atomic<PrimCpuLevel> prim_cpu_level{PRIM_CPU_GENERIC};
std::atomic<std::int32_t> prim_avx2_kernels{0};

namespace {

using orva::cpu::CpuidRegs;
using orva::cpu::CurrentCpuid;

// The first extended leaf; its eax gives the highest extended leaf available, which prim_has_x64
// checks before asking for the next one.
constexpr std::uint32_t kExtendedLeaves = 0x80000000;

std::int32_t Bit(std::uint32_t word, unsigned bit) { return static_cast<std::int32_t>((word >> bit) & 1U); }

CpuidRegs Leaf(std::uint32_t leaf, std::uint32_t subleaf = 0) {
    return CurrentCpuid().Query(leaf, subleaf);
}

struct CodeLevel {
    std::int32_t code;
    PrimCpuLevel level;
};

// Classification codes that select a level above 0; every other code is 0.
constexpr std::array<CodeLevel, 17> kCodeLevels{{
    {5, PRIM_CPU_SSE},    {16, PRIM_CPU_SSE},   {17, PRIM_CPU_SSE},   {64, PRIM_CPU_SSE},
    {6, PRIM_CPU_SSE2},   {7, PRIM_CPU_SSE2},   {9, PRIM_CPU_SSE2},   {65, PRIM_CPU_SSE2},
    {8, PRIM_CPU_SSE3},   {10, PRIM_CPU_SSE3},  {11, PRIM_CPU_SSE3},  {32, PRIM_CPU_SSE3},
    {66, PRIM_CPU_SSE3},  {33, PRIM_CPU_SSSE3}, {34, PRIM_CPU_SSSE3}, {35, PRIM_CPU_SSSE3},
    {67, PRIM_CPU_SSSE3},
}};

// The code of the feature rule: other vendors and unlisted families.
std::int32_t FeatureRuleCode(const PrimCpuFeatures& f, std::int32_t cores) {
    // Tests run from the newest instruction set down, so the first hit is the highest. The core
    // count only chooses between codes 33 and 34, which select the same level.
    if (f.ssse3) return cores > 2 ? 34 : 33;
    if (f.sse3) return 66;
    if (f.sse2) return 65;
    if (f.sse) return 64;
    return 0;
}

// Codes 1 to 4 have no entry in kCodeLevels and so end up at the generic level. Core counts and
// hyper-threading change the code but not the level it selects.
std::int32_t IntelCode(const PrimCpuFeatures& f, std::int32_t cores) {
    switch (f.family) {
        case 5:
            return f.mmx ? 2 : 1;
        case 6:
            if (f.sse2) {
                if (f.ssse3) return cores > 2 ? 34 : 33;
                if (f.sse3) return cores > 1 ? 11 : 10;
                return 9;
            }
            return f.sse ? 5 : f.mmx ? 4 : 3;
        case 7:
            // The SSE flag is not consulted here; the cap in prim_init_cpu_level lowers the level
            // if the processor lacks it.
            return 16;
        case 15:
            if (!f.sse2) return 17;
            if (f.sse3) {
                // Tested before SSSE3, so a part without 64-bit support gets code 8 and the SSE3
                // level even if it reports SSSE3.
                if (!f.x64) return 8;
                if (f.ssse3) return cores > 2 ? 34 : 33;
                return 32;
            }
            if (f.ssse3) return 67;
            return f.hyperThreading ? 7 : 6;
        default:
            return FeatureRuleCode(f, cores);
    }
}

}  // namespace

std::int32_t prim_has_cpuid() { return CurrentCpuid().HasCpuid() ? 1 : 0; }

std::uint32_t prim_cpuid_max_leaf() { return Leaf(0).eax; }

std::int32_t prim_is_genuine_intel() {
    const CpuidRegs r = Leaf(0);
    char vendor[12];
    // CPUID returns the vendor text in the order ebx, edx, ecx. The twelve bytes carry no
    // terminator, hence memcmp with a fixed length.
    std::memcpy(vendor, &r.ebx, 4);
    std::memcpy(vendor + 4, &r.edx, 4);
    std::memcpy(vendor + 8, &r.ecx, 4);
    return std::memcmp(vendor, "GenuineIntel", 12) == 0 ? 1 : 0;
}

std::int32_t prim_has_tsc() { return Bit(Leaf(1).edx, 4); }
std::int32_t prim_has_mmx() { return Bit(Leaf(1).edx, 23); }
std::int32_t prim_has_sse() { return Bit(Leaf(1).edx, 25); }
std::int32_t prim_has_sse2() { return Bit(Leaf(1).edx, 26); }
std::int32_t prim_has_sse3() { return Bit(Leaf(1).ecx, 0); }
std::int32_t prim_has_ssse3() { return Bit(Leaf(1).ecx, 9); }

std::int32_t prim_has_avx2() {
    constexpr std::uint32_t kOsxsave = 1U << 27;
    constexpr std::uint32_t kAvx = 1U << 28;
    constexpr std::uint64_t kSseAndYmmState = 0x6;  // XCR0 bits 1 and 2
    // Leaf 7, read at the end, must exist before its bits mean anything.
    if (!prim_has_cpuid() || prim_cpuid_max_leaf() < 7) return 0;
    const std::uint32_t ecx = Leaf(1).ecx;
    if ((ecx & kOsxsave) == 0 || (ecx & kAvx) == 0) return 0;
    // XCR0 can be read only when OSXSAVE is set, so the test above comes first. Both state bits
    // are required, since AVX2 is usable only if the operating system preserves the SSE and YMM
    // registers.
    if ((CurrentCpuid().ReadXcr0() & kSseAndYmmState) != kSseAndYmmState) return 0;
    return Bit(Leaf(7, 0).ebx, 5);
}

std::int32_t prim_has_hyperthreading() {
    const CpuidRegs r = Leaf(1);
    // Bits 16 to 23 of ebx count logical processors. The flag alone is not enough: with a count of
    // 1 the answer is 0.
    const std::uint32_t logical = (r.ebx >> 16) & 0xFFU;
    return (Bit(r.edx, 28) != 0 && logical > 1) ? 1 : 0;
}

std::int32_t prim_has_x64() {
    if (Leaf(kExtendedLeaves).eax < kExtendedLeaves + 1) return 0;
    return Bit(Leaf(kExtendedLeaves + 1).edx, 29);
}

std::int32_t prim_cpuid_cores() {
    if (prim_cpuid_max_leaf() < 4) return 1;
    // The top six bits hold the count minus one, so a field of 3 means 4 and the result lies
    // between 1 and 64.
    return static_cast<std::int32_t>(Leaf(4, 0).eax >> 26) + 1;
}

std::int32_t prim_cpu_cores() { return prim_has_cpuid() ? prim_cpuid_cores() : 1; }

void prim_read_cpu_features(PrimCpuFeatures* f) {
    const CpuidRegs leaf1 = Leaf(1);
    const CpuidRegs leaf2 = Leaf(2);
    // Only the four-bit base family is taken, without the extended family field, so IntelCode's
    // case 15 covers every processor whose base family is 15.
    f->family = (leaf1.eax >> 8) & 0xFU;
    f->stepping = leaf1.eax & 0xFU;
    f->model = (leaf1.eax >> 4) & 0xFU;
    f->featureEdx = leaf1.edx;
    f->leaf2Eax = leaf2.eax;
    f->leaf2Edx = leaf2.edx;
    f->mmx = static_cast<std::uint32_t>(prim_has_mmx());
    f->sse = static_cast<std::uint32_t>(prim_has_sse());
    f->sse2 = static_cast<std::uint32_t>(prim_has_sse2());
    f->hyperThreading = static_cast<std::uint32_t>(prim_has_hyperthreading());
    f->sse3 = static_cast<std::uint32_t>(prim_has_sse3());
    f->x64 = static_cast<std::uint32_t>(prim_has_x64());
    f->ssse3 = static_cast<std::uint32_t>(prim_has_ssse3());
    f->cores = static_cast<std::uint32_t>(prim_cpuid_cores());
}

std::uint64_t prim_read_tsc() { return __rdtsc(); }

std::int32_t prim_cache_size(const PrimCacheEntry* table) {
    if (table == nullptr) return -1;
    const prim::Leaf2Descriptors found = prim::ReadLeaf2Descriptors();
    if (found.count == 0) return -1;
    // Table order decides, not the order of the processor's descriptors: the first entry that
    // matches wins. The table must end with a zero descriptor.
    for (const PrimCacheEntry* e = table; e->descriptor != 0; ++e) {
        if (found.Contains(static_cast<std::uint8_t>(e->descriptor & 0xFFU))) {
            return static_cast<std::int32_t>(e->size);
        }
    }
    return -1;
}

std::int32_t prim_classify_cpu() {
    if (!prim_has_cpuid()) return 0;
    PrimCpuFeatures f{};
    prim_read_cpu_features(&f);
    const std::int32_t cores = prim_cpu_cores();
    return prim_is_genuine_intel() ? IntelCode(f, cores) : FeatureRuleCode(f, cores);
}

PrimCpuLevel prim_level_of_code(std::int32_t code) {
    for (const CodeLevel& e : kCodeLevels) {
        if (e.code == code) return e.level;
    }
    return PRIM_CPU_GENERIC;
}

PrimCpuLevel prim_feature_level(const PrimCpuFeatures& f) {
    // Each level also uses every instruction set of the levels below it.
    const bool has[kPrimLevelCount] = {true, f.mmx && f.sse, f.sse2 != 0, f.sse3 != 0,
                                       f.ssse3 != 0};
    // The climb stops at the first gap, so SSSE3 without SSE3 gives no more than the SSE2 level.
    PrimCpuLevel level = PRIM_CPU_GENERIC;
    while (level + 1 < kPrimLevelCount && has[level + 1]) ++level;
    return level;
}

PrimStatus prim_init_cpu_level() {
    const bool hasCpuid = prim_has_cpuid() != 0;
    PrimCpuLevel level = prim_level_of_code(prim_classify_cpu());
    if (hasCpuid) {
        // Some codes (a family-15 part with SSSE3 but no SSE3, for one) name a
        // level whose instructions the processor lacks; never go above what it has.
        PrimCpuFeatures f{};
        prim_read_cpu_features(&f);
        const PrimCpuLevel supported = prim_feature_level(f);
        if (level > supported) level = supported;
    }
    // Values outside the range of levels are ignored and the detected level stays.
    if (const std::optional<int> forced = orva::cpu::LevelOverride();
        forced && *forced >= PRIM_CPU_GENERIC && *forced < kPrimLevelCount) {
        level = *forced;
    }
    // AVX2 is a choice of kernels within level 4, not a level of its own.
    const bool avx2 = level == PRIM_CPU_SSSE3 && orva::cpu::Avx2KernelOverride().value_or(prim_has_avx2() != 0);
    // Relaxed order makes each value atomic by itself but gives readers no ordering between the
    // two stores.
    prim_avx2_kernels.store(avx2 ? 1 : 0, std::memory_order_relaxed);
    prim_cpu_level.store(level, std::memory_order_relaxed);
    // The warning does not undo anything: on another vendor's processor the level chosen by the
    // feature rule is already stored.
    return (hasCpuid && prim_is_genuine_intel()) ? PRIM_OK : PRIM_WARN_CPU_NOT_RECOGNIZED;
}
