// The integer vector operations the add kernels are written with, over two
// register widths: Vec128 (SSE2, 16 bytes) and, in a translation unit compiled
// for AVX2, Vec256 (32 bytes). The 256-bit unpacks and packs work within each
// 128-bit half, so an unpack followed by the matching pack keeps the sample
// order at either width.
//
// Included only by the level translation units; everything has internal
// linkage so each is compiled with its own unit's instruction set.
#pragma once

#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include "childdriver/primitives/level_ns.h"

namespace prim::ORVA_LEVEL_NS {
namespace {

struct Vec128 {
    using Reg = __m128i;
    static constexpr std::size_t kBytes = 16;

    static Reg Zero() { return _mm_setzero_si128(); }
    static Reg Ones() { return _mm_set1_epi16(-1); }
    static Reg Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static Reg Set32(int v) { return _mm_set1_epi32(v); }
    static Reg AddSatU8(Reg a, Reg b) { return _mm_adds_epu8(a, b); }
    static Reg AddSatU16(Reg a, Reg b) { return _mm_adds_epu16(a, b); }
    static Reg Add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg Add32(Reg a, Reg b) { return _mm_add_epi32(a, b); }
    static Reg Sub32(Reg a, Reg b) { return _mm_sub_epi32(a, b); }
    static Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static Reg AndNot(Reg a, Reg b) { return _mm_andnot_si128(a, b); }
    static Reg Xor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
    static Reg ShiftRight16(Reg a, __m128i count) { return _mm_srl_epi16(a, count); }
    static Reg ShiftLeft16(Reg a, __m128i count) { return _mm_sll_epi16(a, count); }
    static Reg ShiftRight32(Reg a, __m128i count) { return _mm_srl_epi32(a, count); }
    static Reg UnpackLo8(Reg a, Reg b) { return _mm_unpacklo_epi8(a, b); }
    static Reg UnpackHi8(Reg a, Reg b) { return _mm_unpackhi_epi8(a, b); }
    static Reg UnpackLo16(Reg a, Reg b) { return _mm_unpacklo_epi16(a, b); }
    static Reg UnpackHi16(Reg a, Reg b) { return _mm_unpackhi_epi16(a, b); }
    static Reg PackSatU16(Reg a, Reg b) { return _mm_packus_epi16(a, b); }
    static Reg PackSat32(Reg a, Reg b) { return _mm_packs_epi32(a, b); }
    static Reg Equal8(Reg a, Reg b) { return _mm_cmpeq_epi8(a, b); }
    static Reg Equal16(Reg a, Reg b) { return _mm_cmpeq_epi16(a, b); }
};

#if defined(__AVX2__)
struct Vec256 {
    using Reg = __m256i;
    static constexpr std::size_t kBytes = 32;

    static Reg Zero() { return _mm256_setzero_si256(); }
    static Reg Ones() { return _mm256_set1_epi16(-1); }
    static Reg Set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static Reg Set32(int v) { return _mm256_set1_epi32(v); }
    static Reg AddSatU8(Reg a, Reg b) { return _mm256_adds_epu8(a, b); }
    static Reg AddSatU16(Reg a, Reg b) { return _mm256_adds_epu16(a, b); }
    static Reg Add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg Add32(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
    static Reg Sub32(Reg a, Reg b) { return _mm256_sub_epi32(a, b); }
    static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg AndNot(Reg a, Reg b) { return _mm256_andnot_si256(a, b); }
    static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    static Reg ShiftRight16(Reg a, __m128i count) { return _mm256_srl_epi16(a, count); }
    static Reg ShiftLeft16(Reg a, __m128i count) { return _mm256_sll_epi16(a, count); }
    static Reg ShiftRight32(Reg a, __m128i count) { return _mm256_srl_epi32(a, count); }
    static Reg UnpackLo8(Reg a, Reg b) { return _mm256_unpacklo_epi8(a, b); }
    static Reg UnpackHi8(Reg a, Reg b) { return _mm256_unpackhi_epi8(a, b); }
    static Reg UnpackLo16(Reg a, Reg b) { return _mm256_unpacklo_epi16(a, b); }
    static Reg UnpackHi16(Reg a, Reg b) { return _mm256_unpackhi_epi16(a, b); }
    static Reg PackSatU16(Reg a, Reg b) { return _mm256_packus_epi16(a, b); }
    static Reg PackSat32(Reg a, Reg b) { return _mm256_packs_epi32(a, b); }
    static Reg Equal8(Reg a, Reg b) { return _mm256_cmpeq_epi8(a, b); }
    static Reg Equal16(Reg a, Reg b) { return _mm256_cmpeq_epi16(a, b); }
};
#endif

// A shift count for the Shift* operations.
inline __m128i ShiftCount(std::int32_t bits) { return _mm_cvtsi32_si128(bits); }

}  // namespace
}  // namespace prim::ORVA_LEVEL_NS
