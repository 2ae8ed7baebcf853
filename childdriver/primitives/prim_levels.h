// The per-level implementations behind the dispatch entries, and the region
// set, region copy and two-image shift that the operations of one level call
// by name. Suffixes: _generic (level 0, the reference), _sse, _sse2, _sse3,
// _ssse3 (levels 1 to 4).
#pragma once

#include <cstdint>

#include "childdriver/primitives/prim_operations.h"
#include "childdriver/primitives/prim_types.h"

using PrimInterleave8uFn = PrimStatus(const std::uint8_t* const* src, std::int32_t srcStep,
                                      std::uint8_t* dst, std::int32_t dstStep, PrimSize roi);
using PrimInterleave16uFn = PrimStatus(const std::uint16_t* const* src, std::int32_t srcStep,
                                       std::uint16_t* dst, std::int32_t dstStep, PrimSize roi);

using PrimAddScaled8uFn = PrimStatus(const std::uint8_t* src, std::int32_t srcStep,
                                     std::uint8_t* srcDst, std::int32_t srcDstStep,
                                     std::int32_t width, std::int32_t height, std::int32_t scale);
using PrimAddScaled16uFn = PrimStatus(const std::uint16_t* src, std::int32_t srcStep,
                                      std::uint16_t* srcDst, std::int32_t srcDstStep,
                                      std::int32_t width, std::int32_t height, std::int32_t scale);

using PrimShiftInplace8uFn = PrimStatus(std::uint32_t count, std::uint8_t* srcDst,
                                        std::int32_t srcDstStep, std::int32_t width,
                                        std::int32_t height);
using PrimShiftInplace16uFn = PrimStatus(std::uint32_t count, std::uint16_t* srcDst,
                                         std::int32_t srcDstStep, std::int32_t width,
                                         std::int32_t height);
using PrimShift8uFn = PrimStatus(const std::uint8_t* src, std::int32_t srcStep, std::uint32_t count,
                                 std::uint8_t* dst, std::int32_t dstStep, std::int32_t width,
                                 std::int32_t height);
using PrimShift16uFn = PrimStatus(const std::uint16_t* src, std::int32_t srcStep,
                                  std::uint32_t count, std::uint16_t* dst, std::int32_t dstStep,
                                  std::int32_t width, std::int32_t height);

using PrimLut8uC1Fn = PrimStatus(std::uint8_t* srcDst, std::int32_t srcDstStep, PrimSize roi,
                                 const std::int32_t* values, const std::int32_t* levels,
                                 std::int32_t nLevels);
using PrimLut8uCnFn = PrimStatus(std::uint8_t* srcDst, std::int32_t srcDstStep, PrimSize roi,
                                 const std::int32_t* const* values,
                                 const std::int32_t* const* levels, const std::int32_t* nLevels);
using PrimLut16uC1Fn = PrimStatus(std::uint16_t* srcDst, std::int32_t srcDstStep, PrimSize roi,
                                  const std::int32_t* values, const std::int32_t* levels,
                                  std::int32_t nLevels);
using PrimLut16uCnFn = PrimStatus(std::uint16_t* srcDst, std::int32_t srcDstStep, PrimSize roi,
                                  const std::int32_t* const* values,
                                  const std::int32_t* const* levels, const std::int32_t* nLevels);

using PrimSet8uFn = PrimStatus(std::uint32_t value, std::uint8_t* dst, std::int32_t dstStep,
                               std::int32_t width, std::int32_t height);
using PrimSet16uFn = PrimStatus(std::uint32_t value, std::uint16_t* dst, std::int32_t dstStep,
                                std::int32_t width, std::int32_t height);
using PrimCopy8uFn = PrimStatus(const std::uint8_t* src, std::int32_t srcStep, std::uint8_t* dst,
                                std::int32_t dstStep, std::int32_t width, std::int32_t height);
using PrimCopy16uFn = PrimStatus(const std::uint16_t* src, std::int32_t srcStep,
                                 std::uint16_t* dst, std::int32_t dstStep, std::int32_t width,
                                 std::int32_t height);

using PrimResize8uFn = PrimStatus(const std::uint8_t* src, PrimSize srcSize, std::int32_t srcStep,
                                  PrimRect roi, std::uint8_t* dst, std::int32_t dstStep,
                                  PrimSize dstSize, double xFactor, double yFactor,
                                  PrimInterpolation kind);
using PrimResize16uFn = PrimStatus(const std::uint16_t* src, PrimSize srcSize, std::int32_t srcStep,
                                   PrimRect roi, std::uint16_t* dst, std::int32_t dstStep,
                                   PrimSize dstSize, double xFactor, double yFactor,
                                   PrimInterpolation kind);

// Declares the implementations of one operation at every level.
#define PRIM_DECLARE_LEVELS(Fn, name) \
    Fn name##_generic, name##_sse, name##_sse2, name##_sse3, name##_ssse3;

// Every level's implementation of each dispatched operation (the AVX2 ones
// are in level_avx2.cpp).
#define PRIM_DECLARE_OPERATION_LEVELS(name, Fn, level1, avx2, params, args)                \
    Fn prim_##name##_generic, prim_##name##_sse2, prim_##name##_sse3, prim_##name##_ssse3; \
    PRIM_DECLARE_LEVEL1_##level1(Fn, name) PRIM_DECLARE_AVX2_##avx2(Fn, name)
PRIM_OPERATIONS(PRIM_DECLARE_OPERATION_LEVELS)
#undef PRIM_DECLARE_OPERATION_LEVELS

// The operations of one level that its dispatched ones call by name.
PRIM_DECLARE_LEVELS(PrimShift8uFn, prim_shift_right_8u_c1)
PRIM_DECLARE_LEVELS(PrimShift16uFn, prim_shift_right_16u_c1)
PRIM_DECLARE_LEVELS(PrimSet8uFn, prim_set_8u_c1)
PRIM_DECLARE_LEVELS(PrimSet16uFn, prim_set_16u_c1)
PRIM_DECLARE_LEVELS(PrimCopy8uFn, prim_copy_8u_c1)
PRIM_DECLARE_LEVELS(PrimCopy16uFn, prim_copy_16u_c1)
