// The one-sample linear kernel of a plan whose columns gather their taps by
// shuffles: the two-row window of the level kernels, a gathering row pass for
// the whole groups of sixteen columns, the plain row pass for the rest, and a
// column blend. The gathering passes and blends come from the including
// translation unit (SSSE3, or AVX2).
#pragma once

#include <cstddef>
#include <cstdint>

#include "childdriver/primitives/level_ns.h"
#include "childdriver/primitives/resize_kernels.h"
#include "childdriver/primitives/resize_plan.h"
#include "childdriver/primitives/resize_scalar_passes.h"

namespace prim::resize::ORVA_LEVEL_NS {

// Makes the destination rows of range, the first of them at dst.
// gather(row, gatherTables, out) fills the first 16 x groups buffer values;
// blend(dst, count, weight, upper, lower) is a plain column blend.
template <class T, class Gather, class Blend>
void PlannedLinearKernel(const PrimResizePlan& plan, const T* src, T* dst, RowRange range,
                         Gather gather, Blend blend) {
    const ResizeShape& shape = plan.Shape();
    const ResizeTables& tables = plan.Tables();
    const PrimResizeGather& g = plan.Gather();
    const T* start =
        reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(src) + shape.regionBytes);
    const std::int32_t width = shape.cols.count;
    const std::int32_t gathered = 16 * g.groups;
    const std::int32_t* cols = tables.colIndices + gathered;
    const std::uint16_t* colWeights =
        static_cast<const std::uint16_t*>(tables.colTable) + 2 * gathered;
    const std::int32_t dstStep = shape.dstStepSamples;
    LinearWindow(
        shape.srcStepSamples, range.count, tables.rowOffsets + range.first,
        static_cast<const std::uint16_t*>(tables.rowTable) + range.first,
        static_cast<std::uint16_t*>(tables.buffers[0]),
        static_cast<std::uint16_t*>(tables.buffers[1]),
        [&](std::int32_t offset, std::uint16_t* out) {
            const T* row = start + offset;
            gather(row, g, out);
            LinearRow<T, Single>(row, width - gathered, 1, 1, cols, colWeights, out + gathered);
        },
        [&](std::int32_t i, std::uint16_t w, const std::uint16_t* upper,
            const std::uint16_t* lower) {
            blend(dst + static_cast<std::ptrdiff_t>(i) * dstStep, width, w, upper, lower);
        });
}

}  // namespace prim::resize::ORVA_LEVEL_NS
