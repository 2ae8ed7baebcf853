// The general resize core shared by every level (each level passes its own
// kernel table), and the routing of the one-channel entries.
#pragma once

#include <cstdint>

#include "childdriver/primitives/resize_types.h"

namespace prim::resize {

PrimStatus ResizeCore(const PrimResizeKernelTable& kernels, const void* src, std::int32_t srcWidth,
                      std::int32_t srcHeight, std::int32_t srcStep, std::int32_t roiX,
                      std::int32_t roiY, std::int32_t roiWidth, std::int32_t roiHeight, void* dst,
                      std::int32_t dstStep, std::int32_t dstWidth, std::int32_t dstHeight,
                      double xFactor, double yFactor, double xShift, double yShift,
                      std::int32_t channels, PrimLayout layout, PrimSampleType sampleType,
                      std::int32_t planar, PrimInterpolation kind);

// A one-channel image of one sample type goes to the level's general core.
// Area averaging (kind 8 with both factors at most 1.0) is not part of this
// library yet: like every kind the general core does not serve, it is refused
// there with PRIM_ERR_INTERPOLATION after the other checks.
template <class T>
PrimStatus RouteOneChannel(PrimResizeCoreFn* core, const T* src, PrimSize srcSize,
                           std::int32_t srcStep, PrimRect roi, T* dst, std::int32_t dstStep,
                           PrimSize dstSize, double xFactor, double yFactor,
                           PrimSampleType sampleType, PrimInterpolation kind) {
    return core(src, srcSize.width, srcSize.height, srcStep, roi.x, roi.y, roi.width, roi.height,
                dst, dstStep, dstSize.width, dstSize.height, xFactor, yFactor, 0.0, 0.0, 1, 1,
                sampleType, 0, kind);
}

}  // namespace prim::resize
