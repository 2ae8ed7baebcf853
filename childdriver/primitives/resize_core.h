// The general resize core shared by every level (each level passes its own
// kernel table), its parts that a prepared plan reuses (the checked shape of
// a request, its tables, the kernel call), and the routing of the one-channel
// entries.
#pragma once

#include <array>
#include <cstddef>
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
    std::int32_t Index(double p) const;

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

// A request that passed the checks: the kind after its fallback, both axes
// with their destination counts, and what the tables and kernels need.
struct ResizeShape {
    Axis cols;
    Axis rows;
    PrimInterpolation kind;
    PrimSampleType sampleType;
    std::int32_t srcStepSamples;
    std::int32_t dstStepSamples;
    std::int32_t channels;
    PrimLayout layout;
    std::int32_t planar;
    std::ptrdiff_t regionBytes;  // from the source (plane) start to the region

    bool OnePerPixel() const { return planar != 0 || layout == 1; }
    std::int32_t ColumnScale() const { return OnePerPixel() ? 1 : channels; }
    bool IntegerLinear() const { return kind == PRIM_INTER_LINEAR && sampleType != PRIM_SAMPLE_32F; }
    int BufferCount() const { return kind == PRIM_INTER_LINEAR ? 2 : kind == PRIM_INTER_CUBIC ? 4 : 0; }
    std::int64_t BufferElements() const;
};

// Runs the checks, the kind fallback, the clipping and the destination size
// rule in their order; PRIM_OK with *shape filled, or the first failure.
PrimStatus CheckShape(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t srcStep, std::int32_t roiX,
                      std::int32_t roiY, std::int32_t roiWidth, std::int32_t roiHeight, std::int32_t dstStep,
                      std::int32_t dstWidth, std::int32_t dstHeight, double xFactor, double yFactor,
                      double xShift, double yShift, std::int32_t channels, PrimLayout layout,
                      PrimSampleType sampleType, std::int32_t planar, PrimInterpolation kind,
                      ResizeShape* shape);

// The position and weight tables and the row buffers of one resize; the
// memory belongs to whoever took it.
struct ResizeTables {
    std::int32_t* rowOffsets = nullptr;
    std::int32_t* colIndices = nullptr;
    void* rowTable = nullptr;
    void* colTable = nullptr;
    void* buffers[4] = {};
};

// Source of work blocks: count elements of elementBytes (2 or 4) each, or null.
class BlockSource {
public:
    virtual void* Take(std::int64_t count, int elementBytes) = 0;

protected:
    ~BlockSource() = default;
};

// Takes the tables and buffers the shape needs, in the core's order (row
// offsets, column indices, row table, column table, buffers); false at the
// first block that cannot be had.
bool TakeTables(const ResizeShape& shape, BlockSource& source, ResizeTables* tables);

// Fills the position and weight tables of the shape.
void FillTables(const ResizeShape& shape, const ResizeTables& tables);

// Destination rows first .. first + count - 1 of a resize.
struct RowRange {
    std::int32_t first;
    std::int32_t count;
};

// Calls the kernel of the kind, sample type and layout from a level's table,
// once or once per plane, for a range of destination rows; dst is where the
// range's first row goes. A kernel given a range starts its row window at
// the range's first row: the rows are those of the whole resize.
void RunKernels(const PrimResizeKernelTable& kernels, const ResizeShape& shape, const ResizeTables& tables,
                const void* src, void* dst, RowRange rows);

}  // namespace prim::resize
