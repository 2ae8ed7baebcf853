// The general resize core: checks, kind fallback, clipping, destination size,
// the position and weight tables of both axes, the work buffers, and one call
// of the kernel that the level's table holds for the kind, sample type and
// layout. All position work happens here, once per destination row and
// column, in double precision; the kernels only index and weigh.
#include "childdriver/primitives/resize_core.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "childdriver/primitives/prim_memory.h"

namespace prim::resize {
namespace {

constexpr double kEpsilon = 1e-7;
constexpr std::int32_t kOne = 16384;  // 1.0 in Q14

bool ValidFactor(double f) { return std::isfinite(f) && f > 0.0; }

PrimInterpolation FallbackKind(PrimInterpolation kind, std::int32_t w, std::int32_t h) {
    const std::int32_t side = w < h ? w : h;
    if (side < 8 && kind == PRIM_INTER_SIXTAP) kind = PRIM_INTER_CUBIC;
    if (side < 4 && kind == PRIM_INTER_CUBIC) kind = PRIM_INTER_LINEAR;
    if (side < 2) kind = PRIM_INTER_NEAREST;
    return kind;
}

// The region's extent along one axis, ending at the image edge at the latest.
std::int32_t ClippedExtent(std::int32_t origin, std::int32_t extent, std::int32_t imageExtent) {
    const std::int64_t end = std::int64_t{origin} + extent;
    return end > imageExtent ? imageExtent - origin : extent;
}

// The destination extent along one axis, or false when it rounds to nothing.
bool DestinationExtent(double factor, std::int32_t regionExtent, std::int32_t requested,
                       std::int32_t* out) {
    const double v = factor * regionExtent + kEpsilon;
    if (v >= requested) {  // trunc(v) >= requested, decided before any conversion
        *out = requested;
        return true;
    }
    const auto n = static_cast<std::int32_t>(v);
    if (n > 0) {
        *out = n;
        return true;
    }
    if (v >= 0.5) {
        *out = 1;
        return true;
    }
    return false;
}

// One axis: region origin and size in the whole image, and the destination count.
struct Axis {
    std::int32_t origin;
    std::int32_t regionExtent;
    std::int32_t imageExtent;
    std::int32_t count;
    double factor;
    double shift;

    // Index of the last image row or column, counted from the region origin.
    std::int32_t Last() const { return imageExtent - origin - 1; }

    // Source index of a position, kept inside the image: a nearest position
    // of a small factor can lie at the image's end (0.5 / 0.05 = 10 on ten
    // samples), and no index may reach past it.
    std::int32_t Index(double p) const {
        double k = std::trunc(p + kEpsilon);
        if (k > Last()) k = Last();
        if (!(k >= -origin)) k = -origin;
        return static_cast<std::int32_t>(k);
    }

    // Calls f(i, p) for each destination index with its source position.
    template <class F>
    void ForEachPosition(PrimInterpolation kind, F f) const {
        double step;
        double p;
        if (kind == PRIM_INTER_NEAREST) {
            step = 1.0 / factor;
            p = 0.5 / factor + shift;
        } else {
            const double scaled = factor * regionExtent;
            step = scaled > 1.0 ? (regionExtent - 1) / (scaled - 1.0) : 0.0;
            p = shift;
        }
        for (std::int32_t i = 0; i < count; ++i, p += step) f(i, p);
    }
};

// Owns the work blocks of one call; frees them all on every return path.
class WorkBlocks {
public:
    WorkBlocks() = default;
    WorkBlocks(const WorkBlocks&) = delete;
    WorkBlocks& operator=(const WorkBlocks&) = delete;
    ~WorkBlocks() {
        for (void* b : blocks_) prim_free(b);
    }

    // A block of n elements of E (32-bit, or 16-bit), or null.
    template <class E>
    E* Take(std::int64_t n) {
        if (n <= 0 || n > std::numeric_limits<std::int32_t>::max() || used_ == blocks_.size()) return nullptr;
        void* b = sizeof(E) == 2 ? static_cast<void*>(prim_malloc_16s(static_cast<std::int32_t>(n)))
                                  : static_cast<void*>(prim_malloc_32f(static_cast<std::int32_t>(n)));
        blocks_[used_++] = b;
        return static_cast<E*>(b);
    }

private:
    std::array<void*, 8> blocks_{};
    std::size_t used_ = 0;
};

void FillNearest(const Axis& a, std::int32_t scale, std::int32_t* index) {
    a.ForEachPosition(PRIM_INTER_NEAREST, [&](std::int32_t i, double p) { index[i] = a.Index(p) * scale; });
}

// Integer weights are Q14 pairs (columns) or the lower-row weight (rows);
// float weights are the fraction of the second sample.
template <class W>
void FillLinear(const Axis& a, std::int32_t scale, std::int32_t* index, W* weights, bool pairs) {
    a.ForEachPosition(PRIM_INTER_LINEAR, [&](std::int32_t i, double p) {
        std::int32_t k = a.Index(p);
        // At the image's last row or column the pair moves back by one and
        // takes all of its weight from the second sample.
        const bool edge = k == a.Last();
        if (edge) k -= 1;
        index[i] = k * scale;
        if constexpr (sizeof(W) == 4) {
            weights[i] = edge ? 1.0f : static_cast<float>(p - k);
        } else {
            const std::int32_t q = edge ? kOne : static_cast<std::int32_t>(std::trunc((p - k) * kOne + kEpsilon));
            if (pairs) {
                weights[2 * i] = static_cast<W>(kOne - q);
                weights[2 * i + 1] = static_cast<W>(q);
            } else {
                weights[i] = static_cast<W>(q);
            }
        }
    });
}

void FillCubic(const Axis& a, std::int32_t scale, std::int32_t* index, float* positions) {
    const std::int32_t lastAbs = a.imageExtent - 1;
    a.ForEachPosition(PRIM_INTER_CUBIC, [&](std::int32_t i, double p) {
        std::int32_t k = a.Index(p);
        const std::int32_t abs = a.origin + k;
        float t;
        if (abs == lastAbs) {
            k -= 2;
            t = 2.0f;
        } else {
            if (abs == 0) {
                k += 1;
            } else if (abs == lastAbs - 1) {
                k -= 1;
            }
            t = static_cast<float>(p - k);
        }
        index[i] = k * scale;
        positions[i] = t;
    });
}

}  // namespace

PrimStatus ResizeCore(const PrimResizeKernelTable& kernels, const void* src, std::int32_t srcWidth,
                      std::int32_t srcHeight, std::int32_t srcStep, std::int32_t roiX,
                      std::int32_t roiY, std::int32_t roiWidth, std::int32_t roiHeight, void* dst,
                      std::int32_t dstStep, std::int32_t dstWidth, std::int32_t dstHeight,
                      double xFactor, double yFactor, double xShift, double yShift,
                      std::int32_t channels, PrimLayout layout, PrimSampleType sampleType,
                      std::int32_t planar, PrimInterpolation kind) {
    if (src == nullptr || dst == nullptr) return PRIM_ERR_NULL_POINTER;
    if (srcWidth <= 0 || srcHeight <= 0 || roiX < 0 || roiY < 0 || roiWidth <= 0 || roiHeight <= 0) {
        return PRIM_ERR_SIZE;
    }
    if (roiX >= srcWidth || roiY >= srcHeight) return PRIM_WARN_ROI_OUTSIDE;
    if (dstWidth <= 0 || dstHeight <= 0) return PRIM_ERR_SIZE;
    if (!ValidFactor(xFactor) || !ValidFactor(yFactor)) return PRIM_ERR_FACTOR;
    if (kind != PRIM_INTER_NEAREST && kind != PRIM_INTER_LINEAR && kind != PRIM_INTER_CUBIC) {
        return PRIM_ERR_INTERPOLATION;
    }
    kind = FallbackKind(kind, srcWidth, srcHeight);

    Axis cols{roiX, ClippedExtent(roiX, roiWidth, srcWidth), srcWidth, 0, xFactor, xShift};
    Axis rows{roiY, ClippedExtent(roiY, roiHeight, srcHeight), srcHeight, 0, yFactor, yShift};
    if (!DestinationExtent(xFactor, cols.regionExtent, dstWidth, &cols.count) ||
        !DestinationExtent(yFactor, rows.regionExtent, dstHeight, &rows.count)) {
        return PRIM_ERR_RESULT_TOO_SMALL;
    }

    const int sampleShift = sampleType == PRIM_SAMPLE_8U ? 0 : sampleType == PRIM_SAMPLE_16U ? 1 : 2;
    const std::int32_t srcStepSamples = srcStep >> sampleShift;
    const std::int32_t dstStepSamples = dstStep >> sampleShift;
    const bool onePerPixel = planar != 0 || layout == 1;
    const std::int32_t colScale = onePerPixel ? 1 : channels;
    const bool integerLinear = kind == PRIM_INTER_LINEAR && sampleType != PRIM_SAMPLE_32F;
    const std::int64_t m = cols.count;
    const std::int64_t bufferElements = onePerPixel ? m + 4 : layout == 3 ? 3 * m + 12 : 4 * m + 16;

    WorkBlocks work;
    auto* rowOffsets = work.Take<std::int32_t>(rows.count);
    if (rowOffsets == nullptr) return PRIM_ERR_NO_MEMORY;
    auto* colIndices = work.Take<std::int32_t>(m);
    if (colIndices == nullptr) return PRIM_ERR_NO_MEMORY;
    void* rowTable = nullptr;
    void* colTable = nullptr;
    std::array<void*, 4> buffers{};
    if (kind != PRIM_INTER_NEAREST) {
        rowTable = integerLinear ? static_cast<void*>(work.Take<std::uint16_t>(rows.count))
                                 : static_cast<void*>(work.Take<float>(rows.count));
        if (rowTable == nullptr) return PRIM_ERR_NO_MEMORY;
        colTable = integerLinear ? static_cast<void*>(work.Take<std::uint16_t>(2 * m))
                                 : static_cast<void*>(work.Take<float>(m));
        if (colTable == nullptr) return PRIM_ERR_NO_MEMORY;
        const int bufferCount = kind == PRIM_INTER_LINEAR ? 2 : 4;
        for (int b = 0; b < bufferCount; ++b) {
            buffers[b] = integerLinear ? static_cast<void*>(work.Take<std::uint16_t>(bufferElements))
                                       : static_cast<void*>(work.Take<float>(bufferElements));
            if (buffers[b] == nullptr) return PRIM_ERR_NO_MEMORY;
        }
    }

    int slot;
    if (kind == PRIM_INTER_NEAREST) {
        FillNearest(rows, srcStepSamples, rowOffsets);
        FillNearest(cols, colScale, colIndices);
        slot = onePerPixel ? 3 : layout == 4 ? 6 : 0;
    } else if (kind == PRIM_INTER_LINEAR) {
        if (integerLinear) {
            FillLinear(rows, srcStepSamples, rowOffsets, static_cast<std::uint16_t*>(rowTable), false);
            FillLinear(cols, colScale, colIndices, static_cast<std::uint16_t*>(colTable), true);
        } else {
            FillLinear(rows, srcStepSamples, rowOffsets, static_cast<float*>(rowTable), false);
            FillLinear(cols, colScale, colIndices, static_cast<float*>(colTable), false);
        }
        slot = onePerPixel ? 3 : 0;
    } else {
        FillCubic(rows, srcStepSamples, rowOffsets, static_cast<float*>(rowTable));
        FillCubic(cols, colScale, colIndices, static_cast<float*>(colTable));
        slot = onePerPixel ? 3 : 0;
    }
    slot += sampleType;

    const std::ptrdiff_t regionBytes = static_cast<std::ptrdiff_t>(roiY) * srcStep +
                                       static_cast<std::ptrdiff_t>(roiX) * colScale * (1 << sampleShift);
    const int planes = planar == 0 ? 1 : layout == 3 ? 3 : 4;
    const std::int32_t kernelChannels = planar == 0 ? channels : 0;
    const PrimLayout kernelLayout = planar == 0 ? layout : 0;
    for (int plane = 0; plane < planes; ++plane) {
        const void* planeSrc = planar == 0 ? src : static_cast<const void* const*>(src)[plane];
        void* planeDst = planar == 0 ? dst : static_cast<void* const*>(dst)[plane];
        const void* start = static_cast<const std::uint8_t*>(planeSrc) + regionBytes;
        if (kind == PRIM_INTER_NEAREST) {
            kernels.nearest[slot](start, planeDst, dstStepSamples, cols.count, rows.count, rowOffsets,
                                  colIndices, kernelChannels);
        } else if (kind == PRIM_INTER_LINEAR) {
            kernels.linear[slot](start, planeDst, srcStepSamples, dstStepSamples, cols.count, rows.count,
                                 rowOffsets, colIndices, rowTable, colTable, buffers[0], buffers[1],
                                 kernelChannels, kernelLayout);
        } else {
            kernels.cubic[slot](start, planeDst, srcStepSamples, dstStepSamples, cols.count, rows.count,
                                rowOffsets, colIndices, static_cast<const float*>(rowTable),
                                static_cast<const float*>(colTable), static_cast<float*>(buffers[0]),
                                static_cast<float*>(buffers[1]), static_cast<float*>(buffers[2]),
                                static_cast<float*>(buffers[3]), kernelChannels, kernelLayout);
        }
    }
    return PRIM_OK;
}

}  // namespace prim::resize
