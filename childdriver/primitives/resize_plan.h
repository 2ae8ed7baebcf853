// A prepared resize: the position and weight tables, the row buffers and the
// gather tables of one request shape, built once and reused by every call
// that resizes an image of that shape.
//
// prim_resize_*_c1 build these tables on every call; a caller that resizes
// image after image of one shape (the Bayer demosaic: three planes per frame)
// prepares a plan once, when the shape changes, and then resizes without any
// allocation. A plan gives exactly the bytes prim_resize_*_c1 gives for the
// same arguments at the same processor level.
//
// A plan holds its row buffers: it serves one call at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "childdriver/primitives/prim_memory.h"
#include "childdriver/primitives/resize_core.h"

// Tables that let the vector row passes gather the two taps of eight
// destination columns from one 16-byte window of the source row, by byte
// shuffles prepared here (one-sample linear 8u and 16u). Columns are taken
// sixteen at a time, in two blocks of eight; each group of sixteen has:
//   windows: 2 window starts (in samples, from the region's first column);
//   shuffles: 64 bytes: block 0's and block 1's shuffles of their first
//     four columns, then of their last four; each shuffle lays the taps of
//     four columns out as 16-bit pairs (left, right), zero-extended for 8u;
//   weights: 32 16-bit weights in the same order as the shuffles' pairs.
// Columns past the last whole group take the plain row pass.
struct PrimResizeGather {
    const std::int32_t* windows = nullptr;
    const std::uint8_t* shuffles = nullptr;
    const std::uint16_t* weights = nullptr;
    std::int32_t groups = 0;
};

class PrimResizePlan {
public:
    PrimResizePlan() = default;
    PrimResizePlan(const PrimResizePlan&) = delete;
    PrimResizePlan& operator=(const PrimResizePlan&) = delete;

    // Checks the request as prim_resize_*_c1 do (the status and its order
    // are theirs; no pointer is checked here) and builds its tables, for a
    // one-channel image of sampleType (8u or 16u; PRIM_ERR_SIZE otherwise).
    // The previous tables are released first. PRIM_ERR_NO_MEMORY when a
    // table cannot be had; the plan is then empty.
    PrimStatus Prepare(PrimSampleType sampleType, PrimSize srcSize, std::int32_t srcStep,
                       PrimRect roi, std::int32_t dstStep, PrimSize dstSize, double xFactor,
                       double yFactor, PrimInterpolation kind);

    // Whether Prepare succeeded for these arguments: a plan for the same
    // request need not be prepared again.
    bool Matches(PrimSampleType sampleType, PrimSize srcSize, std::int32_t srcStep, PrimRect roi,
                 std::int32_t dstStep, PrimSize dstSize, double xFactor, double yFactor,
                 PrimInterpolation kind) const;

    bool Ready() const { return ready_; }
    // Rows of the destination a ready plan writes.
    std::int32_t DestinationRows() const { return ready_ ? shape_.rows.count : 0; }
    void Reset();

    // The prepared request (valid while Ready()). Out of line: the planned
    // kernels of every level read them, and each level keeps to its own code.
    const prim::resize::ResizeShape& Shape() const;
    const prim::resize::ResizeTables& Tables() const;
    const PrimResizeGather& Gather() const;

private:
    struct Request {
        PrimSampleType sampleType;
        PrimSize srcSize;
        std::int32_t srcStep;
        PrimRect roi;
        std::int32_t dstStep;
        PrimSize dstSize;
        double xFactor;
        double yFactor;
        PrimInterpolation kind;
    };
    struct BlockFree {
        void operator()(void* block) const { prim_free(block); }
    };
    class Blocks;
    bool PrepareGather(prim::resize::BlockSource& blocks);

    bool ready_ = false;
    Request request_{};
    prim::resize::ResizeShape shape_{};
    prim::resize::ResizeTables tables_{};
    PrimResizeGather gather_{};
    std::array<std::unique_ptr<void, BlockFree>, 11> blocks_;
};

// Resizes with a prepared plan at the processor level in force: src is the
// source image's first pixel and dst the destination region's, with the steps
// the plan was prepared with. PRIM_ERR_NULL_POINTER for a null pointer or a
// plan that is not ready, PRIM_ERR_SIZE for a plan of the other sample type.
PrimStatus prim_resize_8u_c1_plan(PrimResizePlan& plan, const std::uint8_t* src, std::uint8_t* dst);
PrimStatus prim_resize_16u_c1_plan(PrimResizePlan& plan, const std::uint16_t* src,
                                   std::uint16_t* dst);

// The same for destination rows first .. first + count - 1 only, row first
// being written at dst: a destination made in bands of rows is the one made
// at once. PRIM_ERR_SIZE also when first < 0, count < 1 or the rows pass the
// destination's last row (PrimResizePlan::DestinationRows).
PrimStatus prim_resize_8u_c1_plan_rows(PrimResizePlan& plan, const std::uint8_t* src,
                                       std::uint8_t* dst, std::int32_t first, std::int32_t count);
PrimStatus prim_resize_16u_c1_plan_rows(PrimResizePlan& plan, const std::uint16_t* src,
                                        std::uint16_t* dst, std::int32_t first, std::int32_t count);
