// The public image primitives, each reached through the CPU dispatch.
//
// Regions: pointer to the first sample of the region, signed row step in
// bytes, size in pixels. Planar sources are arrays of plane pointers sharing
// one step. All return a PrimStatus and write nothing when a check fails.
#pragma once

#include <cstdint>

#include "childdriver/primitives/prim_types.h"

// Planar-to-interleaved copies (4 or 3 planes into c4 or c3 pixels).
PrimStatus prim_interleave_8u_p4(const std::uint8_t* const* src, std::int32_t srcStep,
                                 std::uint8_t* dst, std::int32_t dstStep, PrimSize roi);
PrimStatus prim_interleave_8u_p3(const std::uint8_t* const* src, std::int32_t srcStep,
                                 std::uint8_t* dst, std::int32_t dstStep, PrimSize roi);
PrimStatus prim_interleave_16u_p3(const std::uint16_t* const* src, std::int32_t srcStep,
                                  std::uint16_t* dst, std::int32_t dstStep, PrimSize roi);

// srcDst = (src + srcDst) * 2^-scale, rounded half to even, saturated.
PrimStatus prim_add_scaled_8u_c1_inplace(const std::uint8_t* src, std::int32_t srcStep,
                                         std::uint8_t* srcDst, std::int32_t srcDstStep,
                                         std::int32_t width, std::int32_t height,
                                         std::int32_t scale);
PrimStatus prim_add_scaled_16u_c1_inplace(const std::uint16_t* src, std::int32_t srcStep,
                                          std::uint16_t* srcDst, std::int32_t srcDstStep,
                                          std::int32_t width, std::int32_t height,
                                          std::int32_t scale);

// srcDst >>= count (logical); counts of the sample width and above give 0.
PrimStatus prim_shift_right_8u_c1_inplace(std::uint32_t count, std::uint8_t* srcDst,
                                          std::int32_t srcDstStep, std::int32_t width,
                                          std::int32_t height);
PrimStatus prim_shift_right_16u_c1_inplace(std::uint32_t count, std::uint16_t* srcDst,
                                           std::int32_t srcDstStep, std::int32_t width,
                                           std::int32_t height);

// Level lookup: a sample in [levels[k], levels[k+1]) becomes values[k],
// clamped to the sample range; samples outside [levels[0], levels[n-1]) keep
// their value. Multi-channel forms take one values/levels/count per channel.
PrimStatus prim_lut_8u_c1_inplace(std::uint8_t* srcDst, std::int32_t srcDstStep, PrimSize roi,
                                  const std::int32_t* values, const std::int32_t* levels,
                                  std::int32_t nLevels);
PrimStatus prim_lut_8u_c3_inplace(std::uint8_t* srcDst, std::int32_t srcDstStep, PrimSize roi,
                                  const std::int32_t* const* values,
                                  const std::int32_t* const* levels, const std::int32_t* nLevels);
PrimStatus prim_lut_8u_c4_inplace(std::uint8_t* srcDst, std::int32_t srcDstStep, PrimSize roi,
                                  const std::int32_t* const* values,
                                  const std::int32_t* const* levels, const std::int32_t* nLevels);
PrimStatus prim_lut_16u_c1_inplace(std::uint16_t* srcDst, std::int32_t srcDstStep, PrimSize roi,
                                   const std::int32_t* values, const std::int32_t* levels,
                                   std::int32_t nLevels);
PrimStatus prim_lut_16u_c3_inplace(std::uint16_t* srcDst, std::int32_t srcDstStep, PrimSize roi,
                                   const std::int32_t* const* values,
                                   const std::int32_t* const* levels, const std::int32_t* nLevels);
