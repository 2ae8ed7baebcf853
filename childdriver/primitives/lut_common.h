// Level lookup tables, shared by every level: argument checks, table build,
// per-sample search and the lookup loops. Each level supplies a Fill policy
// (how identity and constant stretches of a table are written) and its level
// number; everything is instantiated per level translation unit, in that
// level's namespace (level_ns.h) with internal linkage, and compiled with its
// instruction set.
#pragma once

#include <cstdint>
#include <cstring>

#include "childdriver/primitives/checks.h"
#include "childdriver/primitives/level_limits.h"
#include "childdriver/primitives/level_ns.h"
#include "childdriver/primitives/prim_memory.h"
#include "childdriver/primitives/prim_row.h"

namespace prim::ORVA_LEVEL_NS {
namespace {

// std::max of the level's own, so that no weak copy of the standard one is
// shared with other code.
constexpr const std::int32_t& Max(const std::int32_t& a, const std::int32_t& b) {
    return a < b ? b : a;
}

// Both ends are inclusive. BuildTable passes N as the upper bound for entry positions, since an
// end may lie one past the last entry, and kMax for stored values. In an 8-bit table a level of
// 300 thus becomes 256 and a value of 300 becomes 255.
constexpr std::int32_t ClampTo(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The table of one channel: N entries, entry s is what sample s becomes.
// Identity below the first level, then each interval's value in order (a
// later interval wins where they overlap), then identity from the last level.
template <class T, std::int32_t N, class Fill>
void BuildTable(T* table, const std::int32_t* values, const std::int32_t* levels, std::int32_t n) {
    constexpr std::int32_t kMax = N - 1;
    // Ranges are half-open, and this one may be empty: a first level of -5 clamps to 0 and writes
    // nothing, while 300 in an 8-bit table clamps to 256 and makes every entry identity. n must be
    // at least 1, because levels[0] and levels[n - 1] are read unconditionally.
    Fill::Identity(table, 0, ClampTo(levels[0], 0, N));
    // n levels bound n - 1 intervals, so values[n - 1] is not read. With 8-bit levels {10, 20, 30}
    // and values {100, 200, ...}, entries 10 to 19 become 100, 20 to 29 become 200, and the rest
    // keep their own index.
    for (std::int32_t k = 0; k + 1 < n; ++k) {
        const std::int32_t lo = ClampTo(levels[k], 0, N);
        const std::int32_t hi = ClampTo(levels[k + 1], 0, N);
        // Equal levels, descending levels and intervals wholly outside the table leave lo >= hi
        // and are skipped. The value is clamped before the cast, which would otherwise wrap 300 to
        // 44 in an 8-bit table.
        if (lo < hi) Fill::Constant(table, lo, hi, static_cast<T>(ClampTo(values[k], 0, kMax)));
    }
    // Written last, so it overrides intervals that reach past the last level: levels {10, 50, 30}
    // first fill 10 to 49, then 30 to 49 return to identity. A last level of N or more leaves
    // nothing to write here, and a negative one starts at entry 0.
    if (levels[n - 1] <= kMax) Fill::Identity(table, Max(levels[n - 1], 0), N);
}

// Equal neighbours count as ascending, and a single level passes. Lut16u relies on this test
// before it lets the bisection stand in for the table.
bool LevelsAscend(const std::int32_t* levels, std::int32_t n) {
    for (std::int32_t k = 0; k + 1 < n; ++k) {
        if (levels[k + 1] < levels[k]) return false;
    }
    return true;
}

// Bisection over ascending levels; samples outside [levels[0], levels[n-1])
// keep their value.
inline std::uint16_t SearchSample(std::int32_t s, const std::int32_t* values,
                                  const std::int32_t* levels, std::int32_t n) {
    // With n equal to 1 one of the two tests holds for any sample, so the loop below is entered
    // only with at least one interval.
    if (s < levels[0] || s >= levels[n - 1]) return static_cast<std::uint16_t>(s);
    // g counts the intervals still possible and b is the first of them; levels[b] <= s < levels[b
    // + g] holds throughout.
    std::int32_t g = n - 1;
    std::int32_t b = 0;
    // For levels {0, 10, 20, 40} and s = 25, g and b go from 3 and 0 to 2 and 1, then to 1 and 2,
    // which selects values[2]. Where levels repeat, the search moves right past the empty
    // interval, as the table build does.
    while (g > 1) {
        const std::int32_t h = g >> 1;
        if (s < levels[b + h]) {
            g = h;
        } else {
            b += h;
            g -= h;
        }
    }
    // The same clamp as in BuildTable, needed for the search and the table to agree on values
    // outside 0 to 65535.
    return static_cast<std::uint16_t>(ClampTo(values[b], 0, 65535));
}

// Replaces every sample of a C-channel 8-bit region by its channel's table entry.
template <int C>
void LookupRows8u(std::uint8_t* image, std::int32_t step, PrimSize roi,
                  const std::uint8_t (*tables)[256]) {
    // Counts samples, not pixels, and leaves out any gap at the end of a row, so padding bytes are
    // not rewritten.
    const std::size_t samples = static_cast<std::size_t>(roi.width) * C;
    for (std::int32_t r = 0; r < roi.height; ++r) {
        std::uint8_t* p = RowBytes(image, step, r);
        std::size_t i = 0;
        if constexpr (C == 1) {
            // Eight lookups per 64-bit load and store.
            const std::uint8_t* t = tables[0];
            for (; i + 8 <= samples; i += 8) {
                const std::uint64_t v = Load64(p + i);
                std::uint64_t out = 0;
#pragma GCC unroll 8
                for (unsigned b = 0; b < 8; ++b) {
                    // Each byte returns to the position it came from. The entry is widened to 64
                    // bits first because the shift goes up to 56, too far for an int.
                    out |= std::uint64_t{t[(v >> (8 * b)) & 0xFFU]} << (8 * b);
                }
                Store64(p + i, out);
            }
        } else if constexpr (C == 3) {
            // Eight pixels per three 64-bit loads and stores.
            for (; i + 24 <= samples; i += 24) {
                // 24 bytes is the smallest run that is whole in both 8-byte words and 3-byte
                // pixels, so every group starts at channel 0.
                std::uint64_t in[3];
                std::uint64_t out[3] = {0, 0, 0};
                std::memcpy(in, p + i, sizeof in);
#pragma GCC unroll 24
                for (unsigned b = 0; b < 24; ++b) {
                    // b / 8 picks the word, b % 8 the byte in it and b % 3 the channel. For b = 10
                    // that is byte 2 of word 1 and channel 1, the middle sample of the group's
                    // fourth pixel.
                    out[b / 8] |= std::uint64_t{tables[b % 3][(in[b / 8] >> (8 * (b % 8))) & 0xFFU]} << (8 * (b % 8));
                }
                std::memcpy(p + i, out, sizeof out);
            }
        } else if constexpr (C == 4) {
            // One word holds two whole pixels, so b & 3 is the channel: b = 5 is channel 1 of the
            // second pixel. At most one pixel is left for the tail loop.
            for (; i + 8 <= samples; i += 8) {
                const std::uint64_t v = Load64(p + i);
                std::uint64_t out = 0;
#pragma GCC unroll 8
                for (unsigned b = 0; b < 8; ++b) {
                    out |= std::uint64_t{tables[b & 3][(v >> (8 * b)) & 0xFFU]} << (8 * b);
                }
                Store64(p + i, out);
            }
        }
        // Finishes what the block loops left. i % C is still the right channel because each block
        // length is a multiple of C: a 10-pixel, three-channel row has 30 samples, and the last
        // six start here at i = 24, channel 0.
        for (; i < samples; ++i) p[i] = tables[i % C][p[i]];
    }
}

// A sample indexes its channel's table directly with no range test, so each table must have all
// 65536 entries.
template <int C>
void LookupRows16u(std::uint8_t* image, std::int32_t step, PrimSize roi,
                   const std::uint16_t* const* tables) {
    for (std::int32_t r = 0; r < roi.height; ++r) {
        std::uint8_t* p = RowBytes(image, step, r);
        for (std::int32_t x = 0; x < roi.width; ++x) {
            for (int c = 0; c < C; ++c, p += 2) Store16(p, tables[c][Load16(p)]);
        }
    }
}

// Needs no table and no memory, at the cost of one bisection per sample. The levels of each
// channel must ascend, which Lut16u establishes before calling.
template <int C>
void SearchRows16u(std::uint8_t* image, std::int32_t step, PrimSize roi,
                   const std::int32_t* const* values, const std::int32_t* const* levels,
                   const std::int32_t* nLevels) {
    for (std::int32_t r = 0; r < roi.height; ++r) {
        std::uint8_t* p = RowBytes(image, step, r);
        for (std::int32_t x = 0; x < roi.width; ++x) {
            for (int c = 0; c < C; ++c, p += 2) {
                Store16(p, SearchSample(Load16(p), values[c], levels[c], nLevels[c]));
            }
        }
    }
}

template <class Fill, int C>
PrimStatus Lut8u(std::uint8_t* image, std::int32_t step, PrimSize roi,
                 const std::int32_t* const* values, const std::int32_t* const* levels,
                 const std::int32_t* nLevels) {
    // The tables take at most 1024 bytes, for four channels, so they live on the stack and the
    // 8-bit lookup has no allocation that could fail. As 256 is a multiple of 16, each channel's
    // table starts on a 16-byte boundary.
    alignas(16) std::uint8_t tables[C][256];
    for (int c = 0; c < C; ++c) {
        BuildTable<std::uint8_t, 256, Fill>(tables[c], values[c], levels[c], nLevels[c]);
    }
    LookupRows8u<C>(image, step, roi, tables);
    return PRIM_OK;
}

// 16-bit lookup: the table for images above tableAbove pixels, else the
// search. Levels out of order always take the table, so that every level
// gives the same result.
template <class Fill, int C>
PrimStatus Lut16u(std::uint16_t* image, std::int32_t step, PrimSize roi,
                  const std::int32_t* const* values, const std::int32_t* const* levels,
                  const std::int32_t* nLevels, std::int64_t tableAbove) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(image);
    // The product is formed in 64 bits so that large regions don't overflow. The limit counts
    // pixels whatever the channel count, and is exclusive: with 4096, a 64 by 64 region is
    // searched and a 64 by 65 one takes the table.
    bool useTable = static_cast<std::int64_t>(roi.width) * roi.height > tableAbove;
    // One channel out of order sends all channels to the table. For levels {10, 5, 30} and sample
    // 7 the search would return 7, being below levels[0], while the table holds values[1] there.
    for (int c = 0; c < C && !useTable; ++c) useTable = !LevelsAscend(levels[c], nLevels[c]);
    if (!useTable) {
        SearchRows16u<C>(bytes, step, roi, values, levels, nLevels);
        return PRIM_OK;
    }
    constexpr std::int32_t kEntries = 0x10000;
    // One block holds the tables of all channels back to back, 65536 entries each; three channels
    // take 393216 bytes.
    std::uint16_t* block = prim_malloc_16u(kEntries * C);
    // Returns before any sample is written, so the image is unchanged when memory runs out.
    if (block == nullptr) return PRIM_ERR_NO_MEMORY;
    const std::uint16_t* tables[C];
    for (int c = 0; c < C; ++c) {
        BuildTable<std::uint16_t, kEntries, Fill>(block + c * kEntries, values[c], levels[c], nLevels[c]);
        tables[c] = block + c * kEntries;
    }
    LookupRows16u<C>(bytes, step, roi, tables);
    prim_free(block);
    return PRIM_OK;
}

// The five public lookups of one level.
template <class Fill, int kLevel>
struct LutEntries {
    static PrimStatus C1_8u(std::uint8_t* p, std::int32_t step, PrimSize roi,
                            const std::int32_t* values, const std::int32_t* levels,
                            std::int32_t n) {
        if (PrimStatus s = CheckLutC1(p, step, roi, values, levels, n); s != PRIM_OK) return s;
        // The addresses of the parameters turn the single channel into lists of length one, the
        // form the shared code expects. They are used only during this call.
        return Lut8u<Fill, 1>(p, step, roi, &values, &levels, &n);
    }
    template <int C>
    static PrimStatus Cn_8u(std::uint8_t* p, std::int32_t step, PrimSize roi,
                            const std::int32_t* const* values, const std::int32_t* const* levels,
                            const std::int32_t* n) {
        if (PrimStatus s = CheckLutCn(p, step, roi, values, levels, n, C); s != PRIM_OK) return s;
        return Lut8u<Fill, C>(p, step, roi, values, levels, n);
    }
    static PrimStatus C1_16u(std::uint16_t* p, std::int32_t step, PrimSize roi,
                             const std::int32_t* values, const std::int32_t* levels,
                             std::int32_t n) {
        if (PrimStatus s = CheckLutC1(p, step, roi, values, levels, n); s != PRIM_OK) return s;
        // The limit is 6400 pixels at levels 0 and 1 and 4096 above, so an 80 by 80 image is
        // searched at level 1 but takes the table at level 2, with equal results.
        return Lut16u<Fill, 1>(p, step, roi, &values, &levels, &n,
                               kLevelLimits[kLevel].lut16uC1TableAbove);
    }
    static PrimStatus C3_16u(std::uint16_t* p, std::int32_t step, PrimSize roi,
                             const std::int32_t* const* values, const std::int32_t* const* levels,
                             const std::int32_t* n) {
        if (PrimStatus s = CheckLutCn(p, step, roi, values, levels, n, 3); s != PRIM_OK) return s;
        return Lut16u<Fill, 3>(p, step, roi, values, levels, n, kLut16uC3TableAbove);
    }
};

}  // namespace
}  // namespace prim::ORVA_LEVEL_NS

// Defines the five lookup implementations of the level being compiled.
#define PRIM_DEFINE_LUT_ENTRIES(Fill, level, suffix)                                              \
    PrimStatus prim_lut_8u_c1_inplace##suffix(std::uint8_t* p, std::int32_t step, PrimSize roi,   \
                                              const std::int32_t* v, const std::int32_t* l,       \
                                              std::int32_t n) {                                   \
        return prim::ORVA_LEVEL_NS::LutEntries<Fill, level>::C1_8u(p, step, roi, v, l, n);        \
    }                                                                                             \
    PrimStatus prim_lut_8u_c3_inplace##suffix(                                                    \
        std::uint8_t* p, std::int32_t step, PrimSize roi, const std::int32_t* const* v,           \
        const std::int32_t* const* l, const std::int32_t* n) {                                    \
        return prim::ORVA_LEVEL_NS::LutEntries<Fill, level>::Cn_8u<3>(p, step, roi, v, l, n);     \
    }                                                                                             \
    PrimStatus prim_lut_8u_c4_inplace##suffix(                                                    \
        std::uint8_t* p, std::int32_t step, PrimSize roi, const std::int32_t* const* v,           \
        const std::int32_t* const* l, const std::int32_t* n) {                                    \
        return prim::ORVA_LEVEL_NS::LutEntries<Fill, level>::Cn_8u<4>(p, step, roi, v, l, n);     \
    }                                                                                             \
    PrimStatus prim_lut_16u_c1_inplace##suffix(std::uint16_t* p, std::int32_t step, PrimSize roi, \
                                               const std::int32_t* v, const std::int32_t* l,      \
                                               std::int32_t n) {                                  \
        return prim::ORVA_LEVEL_NS::LutEntries<Fill, level>::C1_16u(p, step, roi, v, l, n);       \
    }                                                                                             \
    PrimStatus prim_lut_16u_c3_inplace##suffix(                                                   \
        std::uint16_t* p, std::int32_t step, PrimSize roi, const std::int32_t* const* v,          \
        const std::int32_t* const* l, const std::int32_t* n) {                                    \
        return prim::ORVA_LEVEL_NS::LutEntries<Fill, level>::C3_16u(p, step, roi, v, l, n);       \
    }
