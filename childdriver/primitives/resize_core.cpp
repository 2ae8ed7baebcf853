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

// Added before truncating, so that rounding error in a product or a running sum doesn't cost a
// whole step: 0.29 * 100 gives 28.999999999999996 in double precision, which would truncate to 28
// instead of 29.
constexpr double kEpsilon = 1e-7;
constexpr std::int32_t kOne = 16384;  // 1.0 in Q14

// Infinity and NaN fail as well as zero and negatives. The factor is later a divisor (1 / factor),
// so it must be positive and finite.
bool ValidFactor(double f) { return std::isfinite(f) && f > 0.0; }

// The tests cascade, so their order matters: a six-tap request on a 3 x 100 image drops to cubic,
// then to linear. The smaller side decides for both axes. FillLinear and FillCubic rely on this,
// as they shift their base index on the assumption of at least 2 and 4 samples per axis.
PrimInterpolation FallbackKind(PrimInterpolation kind, std::int32_t w, std::int32_t h) {
    const std::int32_t side = w < h ? w : h;
    if (side < 8 && kind == PRIM_INTER_SIXTAP) kind = PRIM_INTER_CUBIC;
    if (side < 4 && kind == PRIM_INTER_CUBIC) kind = PRIM_INTER_LINEAR;
    if (side < 2) kind = PRIM_INTER_NEAREST;
    return kind;
}

// The region's extent along one axis, ending at the image edge at the latest.
std::int32_t ClippedExtent(std::int32_t origin, std::int32_t extent, std::int32_t imageExtent) {
    // The sum is 64-bit because origin + extent may exceed 32 bits. CheckShape has already made
    // sure that origin lies below imageExtent, so the result is at least 1: origin 6, extent 10 in
    // an image of 12 gives 6.
    const std::int64_t end = std::int64_t{origin} + extent;
    return end > imageExtent ? imageExtent - origin : extent;
}

// The destination extent along one axis, or false when it rounds to nothing.
bool DestinationExtent(double factor, std::int32_t regionExtent, std::int32_t requested,
                       std::int32_t* out) {
    const double v = factor * regionExtent + kEpsilon;
    // Converting a double that doesn't fit in 32 bits is undefined, so large products must leave
    // here, before the cast below.
    if (v >= requested) {  // trunc(v) >= requested, decided before any conversion
        *out = requested;
        return true;
    }
    const auto n = static_cast<std::int32_t>(v);
    if (n > 0) {
        *out = n;
        return true;
    }
    // A result between a half and one still yields one sample: factor 0.2 on 3 samples gives 0.6
    // and so 1, while on 2 samples it gives 0.4 and fails.
    if (v >= 0.5) {
        *out = 1;
        return true;
    }
    return false;
}

// Owns the work blocks of one call; frees them all on every return path.
class WorkBlocks final : public BlockSource {
public:
    WorkBlocks() = default;
    // A copy would hold the same pointers and free each block twice.
    WorkBlocks(const WorkBlocks&) = delete;
    WorkBlocks& operator=(const WorkBlocks&) = delete;
    ~WorkBlocks() {
        for (void* b : blocks_) prim_free(b);
    }

    // A block of n elements of 32 or 16 bits, or null.
    void* Take(std::int64_t n, int elementBytes) override {
        // The allocators take a 32-bit count, so larger requests are refused here rather than
        // narrowed. A full block list also gives null instead of writing past the array.
        if (n <= 0 || n > std::numeric_limits<std::int32_t>::max() || used_ == blocks_.size()) return nullptr;
        const auto count = static_cast<std::int32_t>(n);
        void* b = elementBytes == 2 ? static_cast<void*>(prim_malloc_16s(count))
                                    : static_cast<void*>(prim_malloc_32f(count));
        // The result is stored before anyone checks it, so a failed allocation also uses up a slot
        // and leaves null in it.
        blocks_[used_++] = b;
        return b;
    }

private:
    // A cubic resize takes eight: two index tables, two position tables and four row buffers. A
    // kind that needs more than twelve blocks must enlarge this array, or Take returns null.
    std::array<void*, 12> blocks_{};
    std::size_t used_ = 0;
};

void FillNearest(const Axis& a, std::int32_t scale, std::int32_t* index) {
    // Indices count from the region's origin and are stored already multiplied by scale, the row
    // step or the samples per pixel. With factor 2 and no shift the positions 0.25, 0.75, 1.25,
    // 1.75 give indices 0, 0, 1, 1.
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
        // Without this the second sample would lie past the image. On 10 samples, position 9
        // becomes index 8 with full weight on sample 9. If the region starts at the last sample
        // the index becomes -1, which is still inside the image because linear needs at least two
        // samples.
        if (edge) k -= 1;
        index[i] = k * scale;
        // The element size tells the two weight formats apart: 4 bytes means float, otherwise
        // 16-bit Q14. The pairs flag has no effect on floats.
        if constexpr (sizeof(W) == 4) {
            weights[i] = edge ? 1.0f : static_cast<float>(p - k);
        } else {
            // A position a quarter past its sample gives q = 4096 and the pair 12288, 4096, so a
            // pair adds up to exactly 16384. Where Index rounded up a position just below an
            // integer, the tiny negative fraction truncates to 0.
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

// The cubic kernel reads rows k - 1 to k + 2 around a base k, so near an image edge the base moves
// inward and t grows or turns negative to keep the same position. Edges are those of the whole
// image, not of the region, hence the absolute index.
void FillCubic(const Axis& a, std::int32_t scale, std::int32_t* index, float* positions) {
    const std::int32_t lastAbs = a.imageExtent - 1;
    a.ForEachPosition(PRIM_INTER_CUBIC, [&](std::int32_t i, double p) {
        std::int32_t k = a.Index(p);
        const std::int32_t abs = a.origin + k;
        float t;
        // The last sample becomes the fourth of its window: on 10 samples, index 9 turns into base
        // 7 with t = 2, and the window covers 6 to 9. Fixing t also holds positions past the end
        // to the last sample.
        if (abs == lastAbs) {
            k -= 2;
            t = 2.0f;
        } else {
            // On 10 samples, position 0.25 gets base 1 and t = -0.75, and position 8.25 gets base
            // 7 and t = 1.25.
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

// The base row or column and the fraction past it; the kernels keep the
// taps inside the image themselves.
void FillSixTap(const Axis& a, std::int32_t scale, std::int32_t* index, float* fractions) {
    a.ForEachPosition(PRIM_INTER_SIXTAP, [&](std::int32_t i, double p) {
        const std::int32_t k = a.Index(p);
        index[i] = k * scale;
        fractions[i] = static_cast<float>(p - k);
    });
}

}  // namespace

// The limits are applied while the value is still a double, since converting one out of range is
// undefined. Indices may be negative down to -origin, the image's first sample: a shift can reach
// outside the region but not outside the image.
std::int32_t Axis::Index(double p) const {
    double k = std::trunc(p + kEpsilon);
    if (k > Last()) k = Last();
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up at
    // the first sample. The shifts reach this point unchecked.
    if (!(k >= -origin)) k = -origin;
    return static_cast<std::int32_t>(k);
}

// Room for one destination row plus four spare pixels: 100 pixels of three samples need 312
// elements. The 64-bit result lets a very wide row reach Take, which refuses it, without wrapping
// first.
std::int64_t ResizeShape::BufferElements() const {
    const std::int64_t m = cols.count;
    return OnePerPixel() ? m + 4 : layout == 3 ? 3 * m + 12 : 4 * m + 16;
}

PrimStatus CheckShape(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t srcStep, std::int32_t roiX,
                      std::int32_t roiY, std::int32_t roiWidth, std::int32_t roiHeight, std::int32_t dstStep,
                      std::int32_t dstWidth, std::int32_t dstHeight, double xFactor, double yFactor,
                      double xShift, double yShift, std::int32_t channels, PrimLayout layout,
                      PrimSampleType sampleType, std::int32_t planar, PrimInterpolation kind,
                      ResizeShape* shape) {
    // The order of the checks decides which status a request with several faults gets. Bad sizes
    // are errors, while a region that starts beyond the image is only a positive warning, and both
    // come before the factor and kind checks.
    if (srcWidth <= 0 || srcHeight <= 0 || roiX < 0 || roiY < 0 || roiWidth <= 0 || roiHeight <= 0) {
        return PRIM_ERR_SIZE;
    }
    if (roiX >= srcWidth || roiY >= srcHeight) return PRIM_WARN_ROI_OUTSIDE;
    if (dstWidth <= 0 || dstHeight <= 0) return PRIM_ERR_SIZE;
    if (!ValidFactor(xFactor) || !ValidFactor(yFactor)) return PRIM_ERR_FACTOR;
    if (kind != PRIM_INTER_NEAREST && kind != PRIM_INTER_LINEAR && kind != PRIM_INTER_CUBIC &&
        kind != PRIM_INTER_SIXTAP) {
        return PRIM_ERR_INTERPOLATION;
    }
    ResizeShape s{};
    // The fallback looks at the whole image, not the region, because the kernels may read
    // neighbours outside the region. A small region in a large image therefore keeps its kind.
    s.kind = FallbackKind(kind, srcWidth, srcHeight);
    // The count stays 0 until DestinationExtent sets it from the clipped extent.
    s.cols = {roiX, ClippedExtent(roiX, roiWidth, srcWidth), srcWidth, 0, xFactor, xShift};
    s.rows = {roiY, ClippedExtent(roiY, roiHeight, srcHeight), srcHeight, 0, yFactor, yShift};
    if (!DestinationExtent(xFactor, s.cols.regionExtent, dstWidth, &s.cols.count) ||
        !DestinationExtent(yFactor, s.rows.regionExtent, dstHeight, &s.rows.count)) {
        return PRIM_ERR_RESULT_TOO_SMALL;
    }
    const int sampleShift = sampleType == PRIM_SAMPLE_8U ? 0 : sampleType == PRIM_SAMPLE_16U ? 1 : 2;
    s.sampleType = sampleType;
    s.srcStepSamples = srcStep >> sampleShift;
    s.dstStepSamples = dstStep >> sampleShift;
    s.channels = channels;
    s.layout = layout;
    s.planar = planar;
    // ColumnScale reads channels, layout and planar, so this must come after they are set. The row
    // part uses the step in bytes: region (10, 2) with step 640 and three 16-bit samples per pixel
    // gives 1280 + 60 = 1340.
    s.regionBytes = static_cast<std::ptrdiff_t>(roiY) * srcStep +
                    static_cast<std::ptrdiff_t>(roiX) * s.ColumnScale() * (1 << sampleShift);
    *shape = s;
    return PRIM_OK;
}

// The caller's tables are written only on success. Blocks taken before a failure stay with the
// source, which has to release them.
bool TakeTables(const ResizeShape& shape, BlockSource& source, ResizeTables* tables) {
    const std::int64_t m = shape.cols.count;
    const std::int64_t n = shape.rows.count;
    // The row offsets and column indices are 32-bit sample offsets: a source
    // whose rows or columns lie farther apart than that has no table.
    const std::int64_t rowSpan =
        std::int64_t{shape.rows.imageExtent - shape.rows.origin} * shape.srcStepSamples;
    const std::int64_t colSpan =
        std::int64_t{shape.cols.imageExtent - shape.cols.origin} * shape.ColumnScale();
    constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int32_t>::max();
    if (rowSpan > kMaxOffset || rowSpan < -kMaxOffset || colSpan > kMaxOffset) return false;
    ResizeTables t;
    t.rowOffsets = static_cast<std::int32_t*>(source.Take(n, 4));
    if (t.rowOffsets == nullptr) return false;
    t.colIndices = static_cast<std::int32_t*>(source.Take(m, 4));
    if (t.colIndices == nullptr) return false;
    // Nearest needs only the two index tables, so its other pointers stay null.
    if (shape.kind != PRIM_INTER_NEAREST) {
        const bool integer = shape.IntegerLinear();
        t.rowTable = source.Take(n, integer ? 2 : 4);
        if (t.rowTable == nullptr) return false;
        // Integer linear stores two 16-bit weights per column but one per row, so 100 columns take
        // 200 elements. The element sizes here must match the casts in FillTables and RunKernels.
        t.colTable = integer ? source.Take(2 * m, 2) : source.Take(m, 4);
        if (t.colTable == nullptr) return false;
        if (shape.kind == PRIM_INTER_SIXTAP) {
            t.colWeights = static_cast<float*>(source.Take(6 * m, 4));
            if (t.colWeights == nullptr) return false;
            t.rowWeights = static_cast<float*>(source.Take(6 * n, 4));
            if (t.rowWeights == nullptr) return false;
        }
        for (int b = 0; b < shape.BufferCount(); ++b) {
            t.buffers[b] = source.Take(shape.BufferElements(), integer ? 2 : 4);
            if (t.buffers[b] == nullptr) return false;
        }
    }
    *tables = t;
    return true;
}

void FillTables(const ResizeShape& shape, const ResizeTables& t,
                PrimResizeSixTapWeightsFn* sixTapWeights) {
    const std::int32_t colScale = shape.ColumnScale();
    if (shape.kind == PRIM_INTER_NEAREST) {
        FillNearest(shape.rows, shape.srcStepSamples, t.rowOffsets);
        FillNearest(shape.cols, colScale, t.colIndices);
    } else if (shape.IntegerLinear()) {
        // This branch must come before the plain linear one, which would write floats into tables
        // sized for 16-bit weights.
        FillLinear(shape.rows, shape.srcStepSamples, t.rowOffsets, static_cast<std::uint16_t*>(t.rowTable), false);
        FillLinear(shape.cols, colScale, t.colIndices, static_cast<std::uint16_t*>(t.colTable), true);
    } else if (shape.kind == PRIM_INTER_LINEAR) {
        FillLinear(shape.rows, shape.srcStepSamples, t.rowOffsets, static_cast<float*>(t.rowTable), false);
        FillLinear(shape.cols, colScale, t.colIndices, static_cast<float*>(t.colTable), false);
    } else if (shape.kind == PRIM_INTER_SIXTAP) {
        auto* rowFractions = static_cast<float*>(t.rowTable);
        auto* colFractions = static_cast<float*>(t.colTable);
        FillSixTap(shape.rows, shape.srcStepSamples, t.rowOffsets, rowFractions);
        FillSixTap(shape.cols, colScale, t.colIndices, colFractions);
        if (sixTapWeights != nullptr) {
            sixTapWeights(colFractions, shape.cols.count, t.colWeights);
            sixTapWeights(rowFractions, shape.rows.count, t.rowWeights);
        }
    } else {
        FillCubic(shape.rows, shape.srcStepSamples, t.rowOffsets, static_cast<float*>(t.rowTable));
        FillCubic(shape.cols, colScale, t.colIndices, static_cast<float*>(t.colTable));
    }
}

// The kernels write to the shared row buffers in the tables, so two calls with the same tables
// must not run at the same time, even for separate row ranges.
void RunKernels(const PrimResizeKernelTable& kernels, const ResizeShape& shape, const ResizeTables& t,
                const void* src, void* dst, RowRange range) {
    // Slots come in groups of three, one per sample type: 0 to 2 by default, 3 to 5 for one sample
    // per pixel, 6 to 8 for nearest with four. One-channel 16-bit therefore uses slot 4. The
    // four-sample group exists for nearest only.
    int slot = shape.OnePerPixel() ? 3 : shape.kind == PRIM_INTER_NEAREST && shape.layout == 4 ? 6 : 0;
    slot += shape.sampleType;
    const std::int32_t width = shape.cols.count;
    const std::int32_t height = range.count;
    // Only the row tables move to the range's first row. The column tables apply to every row and
    // are passed whole.
    const std::int32_t* rowOffsets = t.rowOffsets + range.first;
    // The row table holds 16-bit weights (integer linear) or floats.
    const std::ptrdiff_t rowTableBytes = static_cast<std::ptrdiff_t>(range.first) * (shape.IntegerLinear() ? 2 : 4);
    const void* rowTable =
        t.rowTable == nullptr ? nullptr : static_cast<const std::uint8_t*>(t.rowTable) + rowTableBytes;
    const int planes = shape.planar == 0 ? 1 : shape.layout == 3 ? 3 : 4;
    const std::int32_t kernelChannels = shape.planar == 0 ? shape.channels : 0;
    const PrimLayout kernelLayout = shape.planar == 0 ? shape.layout : 0;
    for (int plane = 0; plane < planes; ++plane) {
        // For planar requests src and dst are arrays of plane pointers, and the same region offset
        // applies to each source plane.
        const void* planeSrc = shape.planar == 0 ? src : static_cast<const void* const*>(src)[plane];
        void* planeDst = shape.planar == 0 ? dst : static_cast<void* const*>(dst)[plane];
        const void* start = static_cast<const std::uint8_t*>(planeSrc) + shape.regionBytes;
        if (shape.kind == PRIM_INTER_NEAREST) {
            // Nearest takes no source step, as its row offsets already include it. The window
            // kernels need it to reach neighbouring rows and to tell how many rows they have moved
            // on.
            kernels.nearest[slot](start, planeDst, shape.dstStepSamples, width, height, rowOffsets, t.colIndices,
                                  kernelChannels);
        } else if (shape.kind == PRIM_INTER_LINEAR) {
            kernels.linear[slot](start, planeDst, shape.srcStepSamples, shape.dstStepSamples, width, height,
                                 rowOffsets, t.colIndices, rowTable, t.colTable, t.buffers[0], t.buffers[1],
                                 kernelChannels, kernelLayout);
        } else if (shape.kind == PRIM_INTER_SIXTAP) {
            // The region's origin and its distances to the image's edges keep
            // every tap inside the image.
            const std::int32_t singleStep = shape.rows.factor >= 1.0 ? 1 : 0;
            float* b[6];
            for (int i = 0; i < 6; ++i) b[i] = static_cast<float*>(t.buffers[i]);
            kernels.sixTap[slot](start, planeDst, shape.srcStepSamples, shape.dstStepSamples, width,
                                 height, rowOffsets, t.colIndices,
                                 t.rowWeights + 6 * static_cast<std::ptrdiff_t>(range.first),
                                 t.colWeights, b[0], b[1], b[2], b[3], b[4], b[5],
                                 shape.cols.origin, shape.rows.origin,
                                 shape.cols.imageExtent - shape.cols.origin,
                                 shape.rows.imageExtent - shape.rows.origin, singleStep,
                                 kernelChannels, kernelLayout);
        } else {
            kernels.cubic[slot](start, planeDst, shape.srcStepSamples, shape.dstStepSamples, width, height,
                                rowOffsets, t.colIndices, static_cast<const float*>(rowTable),
                                static_cast<const float*>(t.colTable), static_cast<float*>(t.buffers[0]),
                                static_cast<float*>(t.buffers[1]), static_cast<float*>(t.buffers[2]),
                                static_cast<float*>(t.buffers[3]), kernelChannels, kernelLayout);
        }
    }
}

PrimStatus ResizeCore(const PrimResizeKernelTable& kernels, const void* src, std::int32_t srcWidth,
                      std::int32_t srcHeight, std::int32_t srcStep, std::int32_t roiX,
                      std::int32_t roiY, std::int32_t roiWidth, std::int32_t roiHeight, void* dst,
                      std::int32_t dstStep, std::int32_t dstWidth, std::int32_t dstHeight,
                      double xFactor, double yFactor, double xShift, double yShift,
                      std::int32_t channels, PrimLayout layout, PrimSampleType sampleType,
                      std::int32_t planar, PrimInterpolation kind) {
    if (src == nullptr || dst == nullptr) return PRIM_ERR_NULL_POINTER;
    ResizeShape shape;
    // Any status but PRIM_OK ends the call, including the positive warning for a region outside
    // the image, so nothing has been allocated or written by then.
    if (const PrimStatus s = CheckShape(srcWidth, srcHeight, srcStep, roiX, roiY, roiWidth, roiHeight, dstStep,
                                        dstWidth, dstHeight, xFactor, yFactor, xShift, yShift, channels, layout,
                                        sampleType, planar, kind, &shape);
        s != PRIM_OK) {
        return s;
    }
    WorkBlocks work;
    ResizeTables tables;
    // A source whose offsets don't fit in 32 bits ends here too, with the same status as a failed
    // allocation.
    if (!TakeTables(shape, work, &tables)) return PRIM_ERR_NO_MEMORY;
    FillTables(shape, tables, kernels.sixTapWeights);
    RunKernels(kernels, shape, tables, src, dst, {0, shape.rows.count});
    return PRIM_OK;
}

}  // namespace prim::resize
