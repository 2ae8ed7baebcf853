// Helpers of the primitive tests: the levels this host can run, images laid
// out at any byte offset with random contents and guard bytes, and fake
// processors described by their features.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "childdriver/primitives/prim_cpu.h"
#include "childdriver/primitives/prim_types.h"
#include "childdriver/primitives/resize_planned.h"
#include "platform/cpu/cpuid_source.h"
#include "platform/cpu/fake_cpuid.h"
#include "platform/cpu/level_override.h"

namespace prim_test {

// Levels 0 .. the highest whose instructions the real processor has.
inline std::vector<int> RunnableLevels() {
    orva::cpu::RealCpuid real;
    orva::cpu::ScopedCpuidSource scope(real);
    PrimCpuFeatures f{};
    prim_read_cpu_features(&f);
    std::vector<int> levels;
    for (int l = 0; l <= prim_feature_level(f); ++l) levels.push_back(l);
    return levels;
}

// True when the real processor can run the AVX2 column.
inline bool HostHasAvx2() {
    orva::cpu::RealCpuid real;
    orva::cpu::ScopedCpuidSource scope(real);
    return prim_has_avx2() != 0;
}

// The dispatch columns this host can run: its levels, and the AVX2 column
// when it has AVX2.
inline std::vector<int> RunnableColumns() {
    std::vector<int> columns = RunnableLevels();
    if (columns.back() == PRIM_CPU_SSSE3 && HostHasAvx2()) columns.push_back(kPrimAvx2Column);
    return columns;
}

// Every level's column, runnable or not (for argument checks, which return
// before any vector instruction), and the AVX2 column when the host has AVX2.
inline std::vector<int> CheckedColumns() {
    std::vector<int> columns;
    for (int level = 0; level < kPrimLevelCount; ++level) columns.push_back(level);
    if (HostHasAvx2()) columns.push_back(kPrimAvx2Column);
    return columns;
}

inline std::string ColumnName(int column) {
    return column == kPrimAvx2Column ? std::string("AVX2") : "level " + std::to_string(column);
}

// Forces a level and the AVX2 choice for the scope and detects the real ones
// again afterwards.
class ForcedLevel {
public:
    explicit ForcedLevel(int level, bool avx2 = false) {
        override_.emplace(level);
        avx2_.emplace(avx2);
        prim_init_cpu_level();
    }
    // The level and AVX2 choice that select a dispatch column.
    static ForcedLevel OfColumn(int column) {
        return ForcedLevel(column == kPrimAvx2Column ? PRIM_CPU_SSSE3 : column, column == kPrimAvx2Column);
    }
    ~ForcedLevel() {
        override_.reset();
        avx2_.reset();
        prim_init_cpu_level();
    }
    ForcedLevel(const ForcedLevel&) = delete;
    ForcedLevel& operator=(const ForcedLevel&) = delete;

private:
    std::optional<orva::cpu::ScopedLevelOverride> override_;
    std::optional<orva::cpu::ScopedAvx2KernelOverride> avx2_;
};

// A level to run at, and at the SSSE3 level whether the members it runs on
// processors with AVX2 are kept off.
struct LevelVariant {
    int level;
    bool avx2Off;
    std::string Name() const { return "level " + std::to_string(level) + (avx2Off ? " without AVX2" : ""); }
};

// Every runnable level, and the SSSE3 level a second time without AVX2 when
// the processor has it.
inline std::vector<LevelVariant> LevelVariants() {
    std::vector<LevelVariant> variants;
    for (int level : RunnableLevels()) {
        variants.push_back({level, false});
        if (level == PRIM_CPU_SSSE3 && HostHasAvx2()) variants.push_back({level, true});
    }
    return variants;
}

// Runs the scope at a variant.
class ForcedVariant {
public:
    explicit ForcedVariant(const LevelVariant& v)
        : level_(v.level, v.level == PRIM_CPU_SSSE3 && !v.avx2Off && HostHasAvx2()) {
        if (v.avx2Off) off_.emplace();
    }

private:
    ForcedLevel level_;
    std::optional<prim::resize::ScopedResizeAvx2Off> off_;
};

// A buffer holding `height` rows of `rowBytes` bytes, `step` bytes apart,
// starting `offset` bytes into a 16-byte aligned block, with guard bytes
// after; filled with random bytes.
class Image {
public:
    Image(std::size_t rowBytes, std::int32_t height, std::int32_t step, std::size_t offset,
          std::uint32_t seed)
        : step_(step), offset_(offset) {
        const std::size_t span = static_cast<std::size_t>(step) * (height - 1) + rowBytes;
        storage_.resize((offset + span + 48) / 16 + 1);
        std::mt19937 rng(seed);
        for (Block& block : storage_) {
            for (std::size_t i = 0; i < 16; i += 4) {
                const std::uint32_t v = rng();
                std::memcpy(block.b + i, &v, 4);
            }
        }
    }

    std::uint8_t* data() { return bytes() + offset_; }
    std::uint16_t* data16() { return reinterpret_cast<std::uint16_t*>(data()); }
    std::int32_t step() const { return step_; }
    std::uint8_t* row(std::int32_t r) { return data() + static_cast<std::ptrdiff_t>(r) * step_; }
    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(storage_.data()); }
    std::size_t size() const { return storage_.size() * 16; }

    std::vector<std::uint8_t> Snapshot() { return {bytes(), bytes() + size()}; }
    bool SameAs(const std::vector<std::uint8_t>& snapshot) {
        return snapshot.size() == size() && std::memcmp(snapshot.data(), bytes(), size()) == 0;
    }

    std::uint16_t Sample16(std::int32_t r, std::size_t x) {
        std::uint16_t v;
        std::memcpy(&v, row(r) + 2 * x, 2);
        return v;
    }
    void SetSample16(std::int32_t r, std::size_t x, std::uint16_t v) { std::memcpy(row(r) + 2 * x, &v, 2); }

private:
    struct alignas(16) Block {
        std::uint8_t b[16];
    };
    std::int32_t step_;
    std::size_t offset_;
    std::vector<Block> storage_;
};

// One region shape of the level sweeps: every width from 1 to 130 at every
// byte offset 0 to 15, with a row gap of 0 to 6 bytes and 1 to 3 rows.
struct Layout {
    std::int32_t width;
    std::int32_t height;
    std::size_t offset;
    std::int32_t pad;  // bytes between the end of one row and the next

    std::int32_t Step(std::int32_t rowBytes) const { return rowBytes + pad; }
};

template <class F>
void ForEachLayout(F f) {
    for (std::int32_t w = 1; w <= 130; ++w) {
        for (std::size_t off = 0; off < 16; ++off) {
            f(Layout{w, 1 + static_cast<std::int32_t>((w + off) % 3), off,
                     static_cast<std::int32_t>((3 * w + off) % 7)});
        }
    }
}

inline std::string Describe(int column, const Layout& l) {
    return ColumnName(column) + " width " + std::to_string(l.width) + " height " +
           std::to_string(l.height) + " offset " + std::to_string(l.offset) + " pad " +
           std::to_string(l.pad);
}

// A processor described by what the classification reads.
struct CpuProfile {
    std::string vendor = "GenuineIntel";
    std::uint32_t family = 6;
    bool mmx = true, sse = true, sse2 = true, sse3 = true, ssse3 = true;
    bool htt = false;
    std::uint32_t logical = 1;      // leaf-1 EBX bits 16-23
    std::uint32_t maxLeaf = 4;      // leaf-0 EAX (7 or more for the AVX2 bit)
    std::uint32_t coreBits = 0;     // leaf-4 EAX bits 26-31 (cores - 1)
    bool x64 = true;
    std::uint32_t maxExtLeaf = 0x80000008;
    orva::cpu::CpuidRegs leaf2{1, 0, 0, 0};
    bool osxsave = false, avx = false;  // leaf-1 ECX bits 27, 28
    bool avx2 = false;                  // leaf-7 EBX bit 5
    std::uint64_t xcr0 = 0;             // what XGETBV reads
};

// A processor with AVX2 whose operating system saves the YMM registers.
inline CpuProfile WithAvx2(CpuProfile p) {
    p.maxLeaf = 7;
    p.osxsave = p.avx = p.avx2 = true;
    p.xcr0 = 0x7;
    return p;
}

inline orva::cpu::FakeCpuid MakeCpu(const CpuProfile& p) {
    orva::cpu::CpuidRegs leaf0{p.maxLeaf, 0, 0, 0};
    char v[12] = {};
    std::memcpy(v, p.vendor.data(), std::min<std::size_t>(12, p.vendor.size()));
    std::memcpy(&leaf0.ebx, v, 4);
    std::memcpy(&leaf0.edx, v + 4, 4);
    std::memcpy(&leaf0.ecx, v + 8, 4);
    orva::cpu::CpuidRegs leaf1{};
    leaf1.eax = (p.family << 8) | 0x25;  // model 2, stepping 5
    leaf1.ebx = p.logical << 16;
    leaf1.edx = (1U << 4) | (p.mmx ? 1U << 23 : 0) | (p.sse ? 1U << 25 : 0) |
                (p.sse2 ? 1U << 26 : 0) | (p.htt ? 1U << 28 : 0);
    leaf1.ecx = (p.sse3 ? 1U : 0) | (p.ssse3 ? 1U << 9 : 0) | (p.osxsave ? 1U << 27 : 0) | (p.avx ? 1U << 28 : 0);
    orva::cpu::FakeCpuid cpu({
        {0, 0, leaf0},
        {1, 0, leaf1},
        {2, 0, p.leaf2},
        {4, 0, {p.coreBits << 26, 0, 0, 0}},
        {0x80000000, 0, {p.maxExtLeaf, 0, 0, 0}},
        {0x80000001, 0, {0, 0, 0, p.x64 ? 1U << 29 : 0}},
        {7, 0, {0, p.avx2 ? 1U << 5 : 0, 0, 0}},
    });
    cpu.SetXcr0(p.xcr0);
    return cpu;
}

// Two processors for the large-transfer paths: an Intel part reporting a
// 512 KB cache (large fills and copies stream) and another vendor's (they
// never stream).
inline std::vector<CpuProfile> StreamingProfiles() {
    CpuProfile cached;
    cached.leaf2 = {0x00430001, 0, 0, 0};
    CpuProfile other;
    other.vendor = "AuthenticAMD";
    return {cached, other};
}

}  // namespace prim_test
