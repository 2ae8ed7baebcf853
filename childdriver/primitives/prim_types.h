// Argument and result types shared by every image primitive.
//
// An image region is a pointer to its first sample, a signed row step in bytes
// and a PrimSize. Every primitive returns a PrimStatus: 0 success, negative
// errors, positive warnings.
#pragma once

#include <cstdint>

using PrimStatus = std::int32_t;

inline constexpr PrimStatus PRIM_OK = 0;
inline constexpr PrimStatus PRIM_ERR_SIZE = -6;
inline constexpr PrimStatus PRIM_ERR_NULL_POINTER = -8;
inline constexpr PrimStatus PRIM_ERR_NO_MEMORY = -9;
inline constexpr PrimStatus PRIM_ERR_STEP = -14;
inline constexpr PrimStatus PRIM_ERR_INTERPOLATION = -22;
inline constexpr PrimStatus PRIM_ERR_FACTOR = -23;
inline constexpr PrimStatus PRIM_ERR_LEVEL_COUNT = -106;
inline constexpr PrimStatus PRIM_ERR_RESULT_TOO_SMALL = -201;
inline constexpr PrimStatus PRIM_WARN_CPU_NOT_RECOGNIZED = 20;
inline constexpr PrimStatus PRIM_WARN_ROI_OUTSIDE = 29;

struct PrimSize {
    std::int32_t width;
    std::int32_t height;
};

struct PrimRect {
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
};

// Processor level: the column of every dispatch table.
using PrimCpuLevel = std::int32_t;

inline constexpr PrimCpuLevel PRIM_CPU_GENERIC = 0;
inline constexpr PrimCpuLevel PRIM_CPU_SSE = 1;
inline constexpr PrimCpuLevel PRIM_CPU_SSE2 = 2;
inline constexpr PrimCpuLevel PRIM_CPU_SSE3 = 3;
inline constexpr PrimCpuLevel PRIM_CPU_SSSE3 = 4;
inline constexpr int kPrimLevelCount = 5;

// Dispatch tables have one more column than there are levels: the AVX2
// kernels, run at level 4 when the processor and the operating system
// support AVX2. Operations without AVX2 kernels repeat their level-4 entry there.
inline constexpr int kPrimAvx2Column = kPrimLevelCount;
inline constexpr int kPrimDispatchColumns = kPrimLevelCount + 1;

// Resize kinds, sample types and pixel layouts.
using PrimInterpolation = std::int32_t;
inline constexpr PrimInterpolation PRIM_INTER_NEAREST = 1;
inline constexpr PrimInterpolation PRIM_INTER_LINEAR = 2;
inline constexpr PrimInterpolation PRIM_INTER_CUBIC = 4;
inline constexpr PrimInterpolation PRIM_INTER_SUPER = 8;
inline constexpr PrimInterpolation PRIM_INTER_SIXTAP = 16;

using PrimSampleType = std::int32_t;
inline constexpr PrimSampleType PRIM_SAMPLE_8U = 0;
inline constexpr PrimSampleType PRIM_SAMPLE_16U = 1;
inline constexpr PrimSampleType PRIM_SAMPLE_32F = 2;

using PrimLayout = std::int32_t;
