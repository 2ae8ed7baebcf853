// Resize: the signatures of the kernels and of the row passes and column
// blends they call, the kernel table of a processor level, and the general
// core of each level.
//
// Steps, row offsets and column indices handed to kernels and passes are
// counted in samples of the kernel's type, not in bytes.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "childdriver/primitives/prim_types.h"

// Kernels. Each fills the whole destination region from the core's tables;
// the one-sample kernels ignore channels and layout.
using PrimResizeNnFn = void(const void* src, void* dst, std::int32_t dstStep, std::int32_t width,
                            std::int32_t height, const std::int32_t* rowOffsets,
                            const std::int32_t* colIndices, std::int32_t channels);
using PrimResizeLinearFn = void(const void* src, void* dst, std::int32_t srcStep,
                                std::int32_t dstStep, std::int32_t width, std::int32_t height,
                                const std::int32_t* rowOffsets, const std::int32_t* colIndices,
                                const void* rowWeights, const void* colWeights, void* buffer1,
                                void* buffer2, std::int32_t channels, PrimLayout layout);
using PrimResizeCubicFn = void(const void* src, void* dst, std::int32_t srcStep,
                               std::int32_t dstStep, std::int32_t width, std::int32_t height,
                               const std::int32_t* rowOffsets, const std::int32_t* colIndices,
                               const float* rowPositions, const float* colPositions,
                               float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                               std::int32_t channels, PrimLayout layout);

// Six-tap kernels: the border-aware drivers (slots 21-26) take the region's
// origin and its distances to the image's edges; the drivers without borders
// (27-32) read two rows and columns before and three after the region.
using PrimResizeSixTapFn = void(const void* src, void* dst, std::int32_t srcStep,
                                std::int32_t dstStep, std::int32_t width, std::int32_t height,
                                const std::int32_t* rowOffsets, const std::int32_t* colIndices,
                                const float* rowWeights, const float* colWeights, float* b1,
                                float* b2, float* b3, float* b4, float* b5, float* b6,
                                std::int32_t left, std::int32_t top, std::int32_t right,
                                std::int32_t bottom, std::int32_t singleStep, std::int32_t channels,
                                PrimLayout layout);
using PrimResizeSixTapNoBorderFn = void(const void* src, void* dst, std::int32_t srcStep,
                                        std::int32_t dstStep, std::int32_t width,
                                        std::int32_t height, const std::int32_t* rowOffsets,
                                        const std::int32_t* colIndices, const float* rowWeights,
                                        const float* colWeights, float* b1, float* b2, float* b3,
                                        float* b4, float* b5, float* b6, std::int32_t channels,
                                        PrimLayout layout);
// Six weights per fraction, written to weights[6 * i ...].
using PrimResizeSixTapWeightsFn = void(const float* fractions, std::int32_t count, float* weights);

// Slot numbers of a kernel table.
inline constexpr int kResizeSlotNearest = 0;   // c3 8u/16u/32f, c1 +3, c4 +6
inline constexpr int kResizeSlotLinear = 9;    // cn 8u/16u/32f, c1 +3
inline constexpr int kResizeSlotCubic = 15;    // cn 8u/16u/32f, c1 +3
inline constexpr int kResizeSlotSixTap = 21;   // 12 slots, filled by the six-tap kind
inline constexpr int kResizeSlotCount = 33;

// The 33 slots of one level, grouped by signature: nearest (slots 0-8),
// linear (9-14), cubic (15-20), six-tap (21-26 and without borders 27-32),
// and the level's six-tap weight builder.
struct PrimResizeKernelTable {
    std::array<PrimResizeNnFn*, 9> nearest;
    std::array<PrimResizeLinearFn*, 6> linear;
    std::array<PrimResizeCubicFn*, 6> cubic;
    std::array<PrimResizeSixTapFn*, 6> sixTap;
    std::array<PrimResizeSixTapNoBorderFn*, 6> sixTapNoBorder;
    PrimResizeSixTapWeightsFn* sixTapWeights;
};

extern const PrimResizeKernelTable prim_resize_kernels_generic, prim_resize_kernels_sse,
    prim_resize_kernels_sse2, prim_resize_kernels_sse3, prim_resize_kernels_ssse3;

// The general core of one level (arguments in the order the entries pass them).
using PrimResizeCoreFn = PrimStatus(const void* src, std::int32_t srcWidth,
                                    std::int32_t srcHeight, std::int32_t srcStep,
                                    std::int32_t roiX, std::int32_t roiY, std::int32_t roiWidth,
                                    std::int32_t roiHeight, void* dst, std::int32_t dstStep,
                                    std::int32_t dstWidth, std::int32_t dstHeight,
                                    double xFactor, double yFactor, double xShift, double yShift,
                                    std::int32_t channels, PrimLayout layout,
                                    PrimSampleType sampleType, std::int32_t planar,
                                    PrimInterpolation kind);

PrimResizeCoreFn prim_resize_core_generic, prim_resize_core_sse, prim_resize_core_sse2,
    prim_resize_core_sse3, prim_resize_core_ssse3;

// Row passes and column blends. Linear 8u/16u: Q14 weight pairs per column,
// one Q14 weight per row, 16-bit buffers; 32f: float fractions and buffers.
// Cubic: float positions and float buffers for every sample type.
template <class T, class Buf, class ColW, class RowW>
struct PrimResizePassTypes {
    using RowC1 = void(const T* src, std::int32_t n, const std::int32_t* colIndices,
                       const ColW* colWeights, Buf* out);
    using RowC3 = void(const T* src, std::int32_t n, std::int32_t channels,
                       const std::int32_t* colIndices, const ColW* colWeights, Buf* out);
    using Blend = void(T* dst, std::int32_t count, RowW rowWeight, const Buf* upper,
                       const Buf* lower);
    using CubicBlend = void(T* dst, std::int32_t count, float t, const Buf* r0, const Buf* r1,
                            const Buf* r2, const Buf* r3);
};

template <class T>
using PrimLinearPassTypes =
    PrimResizePassTypes<T, std::conditional_t<sizeof(T) == 4, float, std::uint16_t>,
                        std::conditional_t<sizeof(T) == 4, float, std::uint16_t>,
                        std::conditional_t<sizeof(T) == 4, float, std::uint16_t>>;
template <class T>
using PrimCubicPassTypes = PrimResizePassTypes<T, float, float, float>;

// The passes one kernel family calls: row passes of the three layouts, the
// plain blend and the blend of three samples into four-sample pixels.
template <class Types, bool kCubic>
struct PrimResizePassSet {
    typename Types::RowC1* rowC1;
    typename Types::RowC3* rowC3;
    typename Types::RowC1* rowC4;
    std::conditional_t<kCubic, typename Types::CubicBlend, typename Types::Blend>* blend;
    std::conditional_t<kCubic, typename Types::CubicBlend, typename Types::Blend>* blendC3in4;
};

template <class T>
using PrimLinearPasses = PrimResizePassSet<PrimLinearPassTypes<T>, false>;
template <class T>
using PrimCubicPasses = PrimResizePassSet<PrimCubicPassTypes<T>, true>;
