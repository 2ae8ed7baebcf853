// Processor queries, classification and the processor level that selects
// which implementation every dispatch entry runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "childdriver/primitives/prim_types.h"

// Filled by prim_read_cpu_features, read by prim_classify_cpu. Every flag is
// 0 or 1.
struct PrimCpuFeatures {
    std::uint32_t family;    // leaf-1 EAX bits 8-11 (extended family not added)
    std::uint32_t stepping;  // bits 0-3
    std::uint32_t model;     // bits 4-7
    std::uint32_t featureEdx;
    std::uint32_t leaf2Eax;
    std::uint32_t leaf2Edx;
    std::uint32_t mmx;
    std::uint32_t sse;
    std::uint32_t sse2;
    std::uint32_t hyperThreading;
    std::uint32_t sse3;
    std::uint32_t x64;
    std::uint32_t ssse3;
    std::uint32_t cores;
};

// A caller's table entry for prim_cache_size: {descriptor, size}; descriptor 0
// ends the table.
struct PrimCacheEntry {
    std::uint32_t descriptor;
    std::uint32_t size;
};

// The level every dispatch entry reads: 0 at load, written only by
// prim_init_cpu_level with one 32-bit store.
extern std::atomic<PrimCpuLevel> prim_cpu_level;

// 1 when the dispatch entries run the AVX2 kernels at level 4, else 0;
// written by prim_init_cpu_level beside the level.
extern std::atomic<std::int32_t> prim_avx2_kernels;

// The dispatch column the current level selects: the level itself, or
// kPrimAvx2Column at level 4 with the AVX2 kernels chosen.
inline int prim_dispatch_column() {
    const PrimCpuLevel level = prim_cpu_level.load(std::memory_order_relaxed);
    return (level == PRIM_CPU_SSSE3 && prim_avx2_kernels.load(std::memory_order_relaxed) != 0) ? kPrimAvx2Column
                                                                                                 : level;
}

// Detects the processor and stores its level. PRIM_OK, or
// PRIM_WARN_CPU_NOT_RECOGNIZED when there is no CPUID or the vendor is not
// "GenuineIntel" (the level is stored either way).
PrimStatus prim_init_cpu_level();

// The classification code of the processor (0 without CPUID).
std::int32_t prim_classify_cpu();

// The level a classification code selects, before the feature cap.
PrimCpuLevel prim_level_of_code(std::int32_t code);

// The highest level whose instruction sets the features all have.
PrimCpuLevel prim_feature_level(const PrimCpuFeatures& features);

// Processor queries; each asks the processor afresh.
std::int32_t prim_has_cpuid();
std::uint32_t prim_cpuid_max_leaf();
std::int32_t prim_is_genuine_intel();
std::int32_t prim_has_tsc();
std::int32_t prim_has_mmx();
std::int32_t prim_has_sse();
std::int32_t prim_has_sse2();
std::int32_t prim_has_hyperthreading();
std::int32_t prim_has_sse3();
std::int32_t prim_has_ssse3();
// 1 when the processor has AVX2 (leaf-7 EBX bit 5) and AVX (leaf-1 ECX bit 28)
// and the operating system saves the YMM registers (OSXSAVE, XCR0 bits 1
// and 2), else 0.
std::int32_t prim_has_avx2();
std::int32_t prim_has_x64();
std::int32_t prim_cpuid_cores();
std::int32_t prim_cpu_cores();
void prim_read_cpu_features(PrimCpuFeatures* features);
std::uint64_t prim_read_tsc();

// The size of the first table entry whose descriptor's low byte the processor
// reports among its leaf-2 cache descriptors; -1 when none matches or leaf 2
// gives no usable descriptors.
std::int32_t prim_cache_size(const PrimCacheEntry* table);
