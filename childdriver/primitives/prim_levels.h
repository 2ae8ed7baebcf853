// The per-level implementations behind the dispatch entries, and the region
// set, region copy and two-image shift that the operations of one level call
// by name. Suffixes: _generic (level 0, the reference), _sse, _sse2, _sse3,
// _ssse3 (levels 1 to 4).
#pragma once

#include <cstdint>

#include "childdriver/primitives/prim_operations.h"
#include "childdriver/primitives/prim_types.h"

// The function types of the dispatched operations, from their parameter lists.
using PrimInterleave8uFn = PrimStatus PRIM_INTERLEAVE_PARAMS(std::uint8_t);
using PrimInterleave16uFn = PrimStatus PRIM_INTERLEAVE_PARAMS(std::uint16_t);
using PrimAddScaled8uFn = PrimStatus PRIM_ADD_PARAMS(std::uint8_t);
using PrimAddScaled16uFn = PrimStatus PRIM_ADD_PARAMS(std::uint16_t);
using PrimShiftInplace8uFn = PrimStatus PRIM_SHIFT_PARAMS(std::uint8_t);
using PrimShiftInplace16uFn = PrimStatus PRIM_SHIFT_PARAMS(std::uint16_t);
using PrimLut8uC1Fn = PrimStatus PRIM_LUT_C1_PARAMS(std::uint8_t);
using PrimLut8uCnFn = PrimStatus PRIM_LUT_CN_PARAMS(std::uint8_t);
using PrimLut16uC1Fn = PrimStatus PRIM_LUT_C1_PARAMS(std::uint16_t);
using PrimLut16uCnFn = PrimStatus PRIM_LUT_CN_PARAMS(std::uint16_t);
using PrimResize8uFn = PrimStatus PRIM_RESIZE_PARAMS(std::uint8_t);
using PrimResize16uFn = PrimStatus PRIM_RESIZE_PARAMS(std::uint16_t);

using PrimShift8uFn = PrimStatus(const std::uint8_t* src, std::int32_t srcStep, std::uint32_t count,
                                 std::uint8_t* dst, std::int32_t dstStep, std::int32_t width,
                                 std::int32_t height);
using PrimShift16uFn = PrimStatus(const std::uint16_t* src, std::int32_t srcStep,
                                  std::uint32_t count, std::uint16_t* dst, std::int32_t dstStep,
                                  std::int32_t width, std::int32_t height);

using PrimSet8uFn = PrimStatus(std::uint32_t value, std::uint8_t* dst, std::int32_t dstStep,
                               std::int32_t width, std::int32_t height);
using PrimSet16uFn = PrimStatus(std::uint32_t value, std::uint16_t* dst, std::int32_t dstStep,
                                std::int32_t width, std::int32_t height);
using PrimCopy8uFn = PrimStatus(const std::uint8_t* src, std::int32_t srcStep, std::uint8_t* dst,
                                std::int32_t dstStep, std::int32_t width, std::int32_t height);
using PrimCopy16uFn = PrimStatus(const std::uint16_t* src, std::int32_t srcStep,
                                 std::uint16_t* dst, std::int32_t dstStep, std::int32_t width,
                                 std::int32_t height);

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
