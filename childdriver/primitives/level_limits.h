// The size thresholds that distinguish the processor levels, as data.
//
// A stream bound is the byte count above which stores bypass the cache; the
// largest value means never. Results never depend on these numbers, only speed.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include "childdriver/primitives/level_ns.h"

namespace prim::ORVA_LEVEL_NS {

inline constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint64_t kAlways = 0;
inline constexpr std::uint64_t kMiB = 1024 * 1024;

struct LevelLimits {
    std::uint64_t interleave8uStreamAbove;   // destination bytes
    std::uint64_t interleave16uStreamAbove;  // destination bytes
    std::uint64_t setStreamAbove;            // region bytes
    std::uint64_t copyStreamAbove;           // region bytes (level 4: see CopyUsesCacheRule)
    std::uint64_t zeroProbeAbove;            // zero fill: probe the cache above this many bytes
    std::uint64_t blockCopyProbeAbove;       // block copy: probe the cache above this many bytes
    std::int64_t lut16uC1TableAbove;         // pixels; more take the table, fewer the search
    bool mergeSet8uRows;                     // a gapless 8-bit region is set as one run
    bool mergeSet16uRows;
    bool mergeCopyRows;                      // a gapless region is copied as one run
};

inline constexpr std::array<LevelLimits, 5> kLevelLimits{{
    // level 0: plain loops, never streams, never merges
    {kNever, kNever, kNever, kNever, kNever, kNever, 6400, false, false, false},
    // level 1
    {kNever, kMiB, kAlways, kAlways, kNever, kNever, 6400, true, false, true},
    // level 2
    {kMiB, kMiB, 2 * kMiB, kMiB, 512 * 1024, 128 * 1024, 4096, true, false, true},
    // level 3
    {kMiB, kMiB, 2 * kMiB, kMiB, 512 * 1024, 512 * 1024 - 1, 4096, true, false, true},
    // level 4
    {2 * kMiB, 2 * kMiB, 4 * kMiB, kNever, 512 * 1024, kMiB - 1, 4096, true, false, true},
}};

// The level-4 region copy streams when the region is at least this large and at
// least half the largest cache the processor reports.
inline constexpr std::uint64_t kLevel4CopyProbeFrom = 2 * kMiB;

// The AVX2 interleaves stream only destinations above this many bytes: a
// destination that fits in the last-level cache beside its planes is written
// faster through the cache, a larger one faster around it.
inline constexpr std::uint64_t kAvx2InterleaveStreamAbove = 8 * kMiB;

// Images of at most this many pixels take the per-sample search in the
// 16-bit three-channel lookup, at every level.
inline constexpr std::int64_t kLut16uC3TableAbove = 4096;

}  // namespace prim::ORVA_LEVEL_NS
