// The super-sampling core shared by every level: each level passes its own
// kernel table. All real arithmetic is in double precision; sizes and
// offsets are computed in 64 bits.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "childdriver/primitives/resize_planned.h"
#include "childdriver/primitives/resize_super.h"

namespace prim::resize {
namespace {

// Checks a super-sampling request, cuts it down to what the image holds and hands it to the
// kernels of the table passed in. SuperCore clips the region, fits the destination extents, then
// derives ratios, scale, fraction class, readable width and byte offset from them, so the clipping
// has to come first. Run picks the kernel by layout, or walks the planes with the one-channel
// kernel. No state is kept between calls, and the destination is untouched until a kernel runs.
constexpr double kEpsilon = 1e-7;
constexpr PrimStatus kUnknownSampleType = PRIM_ERR_SIZE;

// The comparison already rejects NaN; the finite test is for infinity, whose reciprocal would give
// a ratio of 0.
bool ValidFactor(double f) { return std::isfinite(f) && f > 0.0; }

// The region's extent along one axis, ending at the image edge at the latest.
std::int32_t Clip(std::int32_t origin, std::int32_t extent, std::int32_t imageExtent) {
    // Added in 64 bits because origin plus extent can exceed 32. Origin 90, extent 20 in an image
    // of 100 gives 10; the result is at least 1 only if the origin lies inside the image.
    return std::int64_t{origin} + extent > imageExtent ? imageExtent - origin : extent;
}

// The destination extent along one axis, or false when it rounds to nothing.
bool Extent(double factor, std::int32_t region, std::int32_t requested, std::int32_t* out) {
    // The epsilon keeps a product that lands just under a whole number from losing a pixel: 0.29 *
    // 100 is slightly below 29 in double precision and would truncate to 28.
    const double p = factor * region + kEpsilon;
    if (p >= requested) {
        *out = requested;
    } else if (p >= 1.0) {
        *out = static_cast<std::int32_t>(p);
    } else if (p >= 0.5) {
        *out = 1;
    } else {
        // Below half a pixel there is no result: a product of 0.6 still gives one pixel, 0.4 fails
        // and leaves the output unset.
        return false;
    }
    return true;
}

bool Whole(double ratio) { return ratio == std::trunc(ratio); }

template <class T>
PrimStatus Run(const PrimSuperKernels<T>& k, const void* src, void* dst, std::int32_t srcStep,
               std::int32_t dstStep, std::int32_t widthUsed, std::int32_t dstWidth,
               std::int32_t dstHeight, double xRatio, double yRatio, double scale,
               std::int32_t channels, PrimLayout layout, std::int32_t planar,
               PrimSuperFractionClass fc, std::int32_t heightUsed, std::ptrdiff_t offset) {
    // The offset is in bytes, so it is added before the cast to the sample type. It applies to the
    // source only; the destination is written from its start.
    auto at = [offset](const void* p) {
        return reinterpret_cast<const T*>(static_cast<const std::uint8_t*>(p) + offset);
    };
    if (planar == 0) {
        T* d = static_cast<T*>(dst);
        if (layout == 1) {
            return k.c1(at(src), d, srcStep, dstStep, widthUsed, dstWidth, dstHeight, xRatio,
                        yRatio, scale, fc, heightUsed);
        }
        if (layout == 4) {
            return k.c4(at(src), d, srcStep, dstStep, widthUsed, dstWidth, dstHeight, xRatio,
                        yRatio, scale, fc, heightUsed);
        }
        // Every layout other than 1 and 4 lands here, with channels as the distance between pixels
        // in samples.
        return k.cn(at(src), d, srcStep, dstStep, widthUsed, dstWidth, dstHeight, xRatio, yRatio,
                    scale, channels, fc, heightUsed);
    }
    // For planar images src and dst are arrays of plane pointers, and all planes share the same
    // steps and offset.
    const int planes = layout == 3 ? 3 : 4;
    PrimStatus result = PRIM_OK;
    for (int p = 0; p < planes; ++p) {
        const PrimStatus s = k.c1(at(static_cast<const void* const*>(src)[p]),
                                  static_cast<T* const*>(dst)[p], srcStep, dstStep, widthUsed,
                                  dstWidth, dstHeight, xRatio, yRatio, scale, fc, heightUsed);
        // Keeps the first status that is not PRIM_OK, while the remaining planes are still
        // reduced.
        if (result == PRIM_OK) result = s;
    }
    return result;
}

}  // namespace

const PrimSuperKernelTable& SuperKernelsLevel4() {
    return ResizeAvx2Usable() ? prim_super_kernels_avx2 : prim_super_kernels_ssse3;
}

PrimStatus SuperCore(const PrimSuperKernelTable& kernels, const void* src, std::int32_t srcWidth,
                     std::int32_t srcHeight, std::int32_t srcStep, std::int32_t roiX,
                     std::int32_t roiY, std::int32_t roiWidth, std::int32_t roiHeight, void* dst,
                     std::int32_t dstStep, std::int32_t dstWidth, std::int32_t dstHeight,
                     double xFactor, double yFactor, std::int32_t channels, PrimLayout layout,
                     PrimSampleType sampleType, std::int32_t planar) {
    if (src == nullptr || dst == nullptr) return PRIM_ERR_NULL_POINTER;
    if (srcWidth <= 0 || srcHeight <= 0 || roiX < 0 || roiY < 0 || roiWidth <= 0 ||
        roiHeight <= 0) {
        return PRIM_ERR_SIZE;
    }
    // Must precede Clip, which would otherwise return zero or a negative extent.
    if (roiX >= srcWidth || roiY >= srcHeight) return PRIM_WARN_ROI_OUTSIDE;
    if (dstWidth <= 0 || dstHeight <= 0) return PRIM_ERR_SIZE;
    if (!ValidFactor(xFactor) || !ValidFactor(yFactor)) return PRIM_ERR_FACTOR;
    const std::int32_t regionWidth = Clip(roiX, roiWidth, srcWidth);
    const std::int32_t regionHeight = Clip(roiY, roiHeight, srcHeight);
    // Overwrites the requested size with the fitted one, which everything below uses.
    if (!Extent(xFactor, regionWidth, dstWidth, &dstWidth) ||
        !Extent(yFactor, regionHeight, dstHeight, &dstHeight)) {
        return PRIM_ERR_RESULT_TOO_SMALL;
    }
    const double xRatio = 1.0 / xFactor;
    const double yRatio = 1.0 / yFactor;
    const double scale = xFactor * yFactor;
    // One destination pixel's footprint more than the width, plus one column.
    const double span = (static_cast<double>(dstWidth) + 1.0) * xRatio;
    // Compared as doubles first, so the cast only sees values below regionWidth. With region width
    // 100, destination width 10 and ratio 4, span is 44 and 45 columns are readable.
    const std::int32_t widthUsed =
        span + 1.0 >= regionWidth ? regionWidth : static_cast<std::int32_t>(std::trunc(span)) + 1;
    // Factors 0.5 across and 0.4 down give ratios 2 and 2.5, hence PRIM_SUPER_FRAC_Y.
    const PrimSuperFractionClass fc =
        (Whole(yRatio) ? 0 : PRIM_SUPER_FRAC_Y) | (Whole(xRatio) ? 0 : PRIM_SUPER_FRAC_X);
    const std::int64_t bytes = sampleType == PRIM_SAMPLE_16U   ? 2
                               : sampleType == PRIM_SAMPLE_32F ? 4
                                                               : 1;
    // A plane holds one sample per pixel, so channels count only for interleaved data. For 16u
    // with three channels, step 100 and origin (5, 2), the offset is 200 + 30 = 230 bytes.
    const std::int64_t offset =
        std::int64_t{roiY} * srcStep + std::int64_t{roiX} * (planar == 0 ? channels : 1) * bytes;
    const auto off = static_cast<std::ptrdiff_t>(offset);
    switch (sampleType) {
        case PRIM_SAMPLE_8U:
            return Run(kernels.u8, src, dst, srcStep, dstStep, widthUsed, dstWidth, dstHeight,
                       xRatio, yRatio, scale, channels, layout, planar, fc, regionHeight, off);
        case PRIM_SAMPLE_16U:
            return Run(kernels.u16, src, dst, srcStep, dstStep, widthUsed, dstWidth, dstHeight,
                       xRatio, yRatio, scale, channels, layout, planar, fc, regionHeight, off);
        case PRIM_SAMPLE_32F:
            return Run(kernels.f32, src, dst, srcStep, dstStep, widthUsed, dstWidth, dstHeight,
                       xRatio, yRatio, scale, channels, layout, planar, fc, regionHeight, off);
        default:
            // A sample type without kernels: nothing written, and said so.
            return kUnknownSampleType;
    }
}

}  // namespace prim::resize
