// Floating-point control helpers of the primitive library. None of the
// primitives calls them.
//
// On x86-64 every float and double operation runs on SSE2, so the control
// and status words that matter are MXCSR's. The abstract control word of
// prim_fp_control uses the run-time library's layout (exception bits, rounding
// 0x300, precision 0x30000, infinity 0x40000) and is kept in MXCSR; precision
// and infinity control have no MXCSR counterpart.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kPrimMxcsrDefault = 0x1F80;     // all masked, round to nearest
inline constexpr std::uint32_t kPrimMxcsrRounding = 0x6000;    // rounding field
inline constexpr std::uint32_t kPrimMxcsrDaz = 0x40;           // denormals are zero

// Abstract layout.
inline constexpr std::uint32_t kPrimFpInexact = 0x1;
inline constexpr std::uint32_t kPrimFpUnderflow = 0x2;
inline constexpr std::uint32_t kPrimFpOverflow = 0x4;
inline constexpr std::uint32_t kPrimFpZeroDivide = 0x8;
inline constexpr std::uint32_t kPrimFpInvalid = 0x10;
inline constexpr std::uint32_t kPrimFpDenormal = 0x80000;
inline constexpr std::uint32_t kPrimFpRoundingMask = 0x300;
inline constexpr std::uint32_t kPrimFpPrecisionMask = 0x30000;
inline constexpr std::uint32_t kPrimFpPrecision53 = 0x10000;
inline constexpr std::uint32_t kPrimFpInfinity = 0x40000;

std::uint32_t prim_mxcsr_reset();
std::uint32_t prim_mxcsr_get();
std::uint32_t prim_mxcsr_set(std::uint32_t value, std::uint32_t mask);
void prim_mxcsr_load(std::uint32_t value);
std::uint32_t prim_mxcsr_set_rounding(std::uint32_t rc);

// Merges (abstract and not mask) or (value and mask) into MXCSR; returns the
// new abstract control word.
std::uint32_t prim_fp_control(std::uint32_t value, std::uint32_t mask);
// The exception flags in the abstract layout.
std::uint32_t prim_fp_status();
// Clears the flags; returns them as they were.
std::uint32_t prim_fp_clear_status();

std::int32_t prim_is_nan(double x);
std::int32_t prim_is_finite(double x);
// 1 when the processor can treat denormal inputs as zero.
std::int32_t prim_has_daz();
