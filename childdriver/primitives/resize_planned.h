// The planned one-sample linear kernels that gather their taps with the
// shuffles of a plan (resize_plan.h), for the SSSE3 level and for processors
// with AVX2, the cubic kernels for processors with AVX2, and the switch that
// lets a test keep the AVX2 members off.
#pragma once

#include <cstdint>

#include "childdriver/primitives/resize_core.h"
#include "childdriver/primitives/resize_plan.h"

namespace prim::resize {

void PlannedLinear8uSsse3(const PrimResizePlan& plan, const std::uint8_t* src, std::uint8_t* dst,
                          RowRange rows);
void PlannedLinear16uSsse3(const PrimResizePlan& plan, const std::uint16_t* src, std::uint16_t* dst,
                           RowRange rows);
void PlannedLinear8uAvx2(const PrimResizePlan& plan, const std::uint8_t* src, std::uint8_t* dst,
                         RowRange rows);
void PlannedLinear16uAvx2(const PrimResizePlan& plan, const std::uint16_t* src, std::uint16_t* dst,
                          RowRange rows);

// Cubic kernels for processors with AVX2: the SSSE3 level's row passes, wider blends.
void PlannedCubic8uAvx2(const PrimResizePlan& plan, const std::uint8_t* src, std::uint8_t* dst,
                        RowRange rows);
void PlannedCubic16uAvx2(const PrimResizePlan& plan, const std::uint16_t* src, std::uint16_t* dst,
                         RowRange rows);

// True when the processor (and its operating system) runs AVX2 and no
// ScopedResizeAvx2Off is alive. The AVX2 members serve the SSSE3 level only.
bool ResizeAvx2Usable();

// Test seam: while alive, the SSSE3 level runs its own members on a processor
// with AVX2 too, so that both can be checked on one machine.
class ScopedResizeAvx2Off {
public:
    ScopedResizeAvx2Off();
    ~ScopedResizeAvx2Off();
    ScopedResizeAvx2Off(const ScopedResizeAvx2Off&) = delete;
    ScopedResizeAvx2Off& operator=(const ScopedResizeAvx2Off&) = delete;

private:
    bool previous_;
};

}  // namespace prim::resize
