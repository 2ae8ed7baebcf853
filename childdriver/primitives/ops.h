// The control structure every level shares: argument checks in their order,
// the choice between region set, copy and the row kernels, run merging, the
// streaming decisions of the level, and the walk over the rows. A level
// supplies its row kernels as a policy K (see scalar_rows.h and simd_rows.h)
// with K::kLevel its processor level.
//
// Included by one translation unit per level and compiled with that level's
// instruction set, in that level's namespace (level_ns.h), with internal
// linkage.
#pragma once

#include <cstdint>

#include "childdriver/primitives/add_formula.h"
#include "childdriver/primitives/cache_descriptors.h"
#include "childdriver/primitives/checks.h"
#include "childdriver/primitives/level_limits.h"
#include "childdriver/primitives/level_ns.h"
#include "childdriver/primitives/prim_row.h"

namespace prim::ORVA_LEVEL_NS {
namespace {

template <class K>
constexpr const LevelLimits& Limits() {
    return kLevelLimits[K::kLevel];
}

template <class K, std::uint32_t kSampleBytes>
PrimStatus SetRegion(std::uint32_t value, void* dst, std::int32_t step, std::int32_t width,
                     std::int32_t height) {
    if (PrimStatus s = CheckSet(dst, width, height); s != PRIM_OK) return s;
    const auto b0 = static_cast<std::uint8_t>(value);
    const auto b1 = static_cast<std::uint8_t>(kSampleBytes == 2 ? value >> 8 : value);
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * kSampleBytes;
    const std::uint64_t total = rowBytes * static_cast<std::uint64_t>(height);
    const bool stream = total > Limits<K>().setStreamAbove;
    const bool merge = (kSampleBytes == 1 ? Limits<K>().mergeSet8uRows : Limits<K>().mergeSet16uRows) &&
                       static_cast<std::uint64_t>(step) == rowBytes && step > 0;
    if (merge) {
        K::FillRun(static_cast<std::uint8_t*>(dst), total, b0, b1, stream);
    } else {
        for (std::int32_t r = 0; r < height; ++r) K::FillRun(RowBytes(dst, step, r), rowBytes, b0, b1, stream);
    }
    if (stream) K::Fence();
    return PRIM_OK;
}

template <class K>
bool CopyStreams(std::uint64_t total) {
    if constexpr (K::kLevel == 4) {
        return total >= kLevel4CopyProbeFrom && CacheSaysStream(total, 2);
    } else {
        return total > Limits<K>().copyStreamAbove;
    }
}

template <class K, std::uint32_t kSampleBytes>
PrimStatus CopyRegion(const void* src, std::int32_t srcStep, void* dst, std::int32_t dstStep,
                      std::int32_t width, std::int32_t height) {
    if (PrimStatus s = CheckPair(src, dst, width, height); s != PRIM_OK) return s;
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * kSampleBytes;
    const std::uint64_t total = rowBytes * static_cast<std::uint64_t>(height);
    const bool stream = CopyStreams<K>(total);
    const bool merge = Limits<K>().mergeCopyRows && srcStep > 0 &&
                       static_cast<std::uint64_t>(srcStep) == rowBytes && srcStep == dstStep;
    if (merge) {
        K::CopyRun(static_cast<const std::uint8_t*>(src), static_cast<std::uint8_t*>(dst), total, stream);
    } else {
        for (std::int32_t r = 0; r < height; ++r) {
            K::CopyRun(RowBytes(src, srcStep, r), RowBytes(dst, dstStep, r), rowBytes, stream);
        }
    }
    if (stream) K::Fence();
    return PRIM_OK;
}

template <class K>
PrimStatus ZeroBlock(void* dst, std::int32_t nBytes) {
    if (PrimStatus s = CheckZero(dst, nBytes); s != PRIM_OK) return s;
    const auto n = static_cast<std::uint64_t>(nBytes);
    const bool stream = n > Limits<K>().zeroProbeAbove && CacheSaysStream(n, 1);
    K::FillRun(static_cast<std::uint8_t*>(dst), n, 0, 0, stream);
    if (stream) K::Fence();
    return PRIM_OK;
}

template <class K>
PrimStatus CopyBlock(const void* src, void* dst, std::int32_t n) {
    if (PrimStatus s = CheckBlockCopy(src, dst, n); s != PRIM_OK) return s;
    const std::uint64_t bytes = static_cast<std::uint64_t>(n) * 4;
    const bool stream = bytes > Limits<K>().blockCopyProbeAbove && CacheSaysStream(bytes, 2);
    K::CopyRun(static_cast<const std::uint8_t*>(src), static_cast<std::uint8_t*>(dst), bytes, stream);
    if (stream) K::Fence();
    return PRIM_OK;
}

// Two-image right shift. Counts of the sample width and above empty the
// region, 0 copies it; the rest go to the level's row kernel.
template <class K, std::uint32_t kSampleBytes>
PrimStatus ShiftRight(const void* src, std::int32_t srcStep, std::uint32_t count, void* dst,
                      std::int32_t dstStep, std::int32_t width, std::int32_t height) {
    if (PrimStatus s = CheckShift(src, srcStep, dst, dstStep, width, height); s != PRIM_OK) return s;
    if (count >= 8 * kSampleBytes) return SetRegion<K, kSampleBytes>(0, dst, dstStep, width, height);
    if (count == 0) return CopyRegion<K, kSampleBytes>(src, srcStep, dst, dstStep, width, height);
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* s = RowBytes(src, srcStep, r);
        std::uint8_t* d = RowBytes(dst, dstStep, r);
        if constexpr (kSampleBytes == 1) {
            K::ShiftRow8u(s, d, static_cast<std::size_t>(width), count);
        } else {
            K::ShiftRow16u(s, d, static_cast<std::size_t>(width), count);
        }
    }
    return PRIM_OK;
}

// In-place add with scale factor.
template <class K, std::uint32_t kSampleBytes>
PrimStatus AddScaled(const void* src, std::int32_t srcStep, void* srcDst, std::int32_t srcDstStep,
                     std::int32_t width, std::int32_t height, std::int32_t k) {
    constexpr std::int32_t kEmpty = kSampleBytes == 1 ? kAddEmpty8u : kAddEmpty16u;
    if (kSampleBytes == 2 && k >= kEmpty) {
        // The 16-bit operation looks at the factor first: only the source
        // pointer is checked before the region set takes over.
        if (src == nullptr) return PRIM_ERR_NULL_POINTER;
        return SetRegion<K, kSampleBytes>(0, srcDst, srcDstStep, width, height);
    }
    if (src == nullptr || srcDst == nullptr) return PRIM_ERR_NULL_POINTER;
    if (height <= 0 || width <= 0) return PRIM_ERR_SIZE;
    if (k >= kEmpty) return SetRegion<K, kSampleBytes>(0, srcDst, srcDstStep, width, height);
    // The block kernels take two images with no gap between rows as one row
    // of width * height samples: the same samples in the same order, without
    // a short tail at the end of every row.
    std::uint64_t n = static_cast<std::uint64_t>(width);
    std::int32_t rows = height;
    if (K::kLevel >= 2 && static_cast<std::uint64_t>(srcStep) == n * kSampleBytes && srcStep == srcDstStep) {
        n *= static_cast<std::uint64_t>(height);
        rows = 1;
    }
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint8_t* s = RowBytes(src, srcStep, r);
        std::uint8_t* d = RowBytes(srcDst, srcDstStep, r);
        if constexpr (kSampleBytes == 1) {
            K::AddRow8u(s, d, n, k);
        } else {
            K::AddRow16u(s, d, n, k);
        }
    }
    return PRIM_OK;
}

// Planar-to-interleaved copy of C planes of samples of type T.
template <class K, int C, class T>
PrimStatus Interleave(const T* const* planes, std::int32_t srcStep, T* dst, std::int32_t dstStep,
                      PrimSize roi, std::uint64_t streamAbove) {
    constexpr std::uint32_t kSampleBytes = sizeof(T);
    if (PrimStatus s = CheckInterleave(planes, C, dst, roi); s != PRIM_OK) return s;
    std::int64_t width = roi.width;
    std::int64_t height = roi.height;
    // Gapless source and destination: one row of width * height pixels.
    if (static_cast<std::int64_t>(srcStep) == width * kSampleBytes &&
        static_cast<std::int64_t>(dstStep) == static_cast<std::int64_t>(C) * srcStep) {
        width *= height;
        height = 1;
    }
    const bool stream = RegionBytes(roi.width, roi.height, C * kSampleBytes) > streamAbove;
    for (std::int64_t r = 0; r < height; ++r) {
        const std::uint8_t* rows[C];
        for (int c = 0; c < C; ++c) rows[c] = RowBytes(planes[c], srcStep, r);
        std::uint8_t* d = RowBytes(dst, dstStep, r);
        if constexpr (kSampleBytes == 1) {
            K::template InterleaveRow8u<C>(rows, d, static_cast<std::size_t>(width), stream);
        } else {
            K::InterleaveRow16uP3(rows, d, static_cast<std::size_t>(width), stream);
        }
    }
    if (stream) K::Fence();
    return PRIM_OK;
}

}  // namespace
}  // namespace prim::ORVA_LEVEL_NS
