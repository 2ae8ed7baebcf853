// Vector bodies of the one-sample row passes and of the plain column blends of
// the linear and cubic resize, for levels 2 to 4 (SSE2, with byte shuffles
// where the translation unit is compiled for SSSE3). Each
// gives exactly the results of the scalar forms in resize_scalar_passes.h:
// the integer forms bit for bit, and the single-precision cubic body with the
// same operations in the same order. Remainders run the scalar forms.
//
// Included only by the level 2 to 4 translation units, in the level's own
// namespace (level_ns.h) with internal linkage.
#pragma once

#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include <cstdint>
#include <cstring>

#include "childdriver/primitives/resize_scalar_passes.h"

namespace prim::resize::ORVA_LEVEL_NS {
namespace {

inline std::int32_t Load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline std::int32_t Load32(const void* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline long long Load64(const void* p) {
    long long v;
    std::memcpy(&v, p, 8);
    return v;
}
inline __m128i LoadVec(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void StoreVec(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// 32-bit lanes of 0..65535 to 16 bits without signed saturation.
inline __m128i PackU32ToU16(__m128i a, __m128i b) {
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16(-32768);
    return _mm_add_epi16(_mm_packs_epi32(_mm_sub_epi32(a, bias32), _mm_sub_epi32(b, bias32)), bias16);
}

// 16-bit lanes of 0x8000: flips a 16-bit sample between unsigned and biased.
inline __m128i SignBit16() { return _mm_set1_epi16(static_cast<short>(0x8000)); }

// 16u linear sums on biased samples. With a' = a - 32768 and b' = b - 32768
// as signed 16-bit values and weights w0 + w1 = 16384, the signed multiply-add
// gives m = a' w0 + b' w1 exactly, and a w0 + b w1 = m + 2^29; so
// (a w0 + b w1 + 8192) >> 14 = ((m + 8192) >> 14) + 32768, where the signed
// shift gives a value in -32768..32767 that packs without saturation and
// whose sign flip is the result. s0 holds the first four sums, s1 the next.
inline __m128i Biased16uSums(__m128i s0, __m128i s1) {
    const __m128i round = _mm_set1_epi32(8192);
    s0 = _mm_srai_epi32(_mm_add_epi32(s0, round), 14);
    s1 = _mm_srai_epi32(_mm_add_epi32(s1, round), 14);
    return _mm_xor_si128(_mm_packs_epi32(s0, s1), SignBit16());
}

// ---- linear ----

inline void VecLinearRow8uC1(const std::uint8_t* src, std::int32_t n, const std::int32_t* cols,
                      const std::uint16_t* w, std::uint16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(128);
#if defined(__SSSE3__)
    // Bytes up to here are taps of this pass; no load reaches beyond them.
    const std::int32_t lastTap = n > 0 ? cols[n - 1] + 1 : 0;
#endif
    std::int32_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const std::int32_t* c = cols + j;
        __m128i taps;
#if defined(__SSSE3__)
        if (c[7] - c[0] <= 14 && c[0] + 15 <= lastTap) {
            // The eight pairs lie in 16 bytes from the first tap: one load,
            // one byte shuffle by the offsets of the pairs.
            const __m128i first = _mm_set1_epi32(c[0]);
            const __m128i lo = _mm_sub_epi32(LoadVec(c), first);
            const __m128i hi = _mm_sub_epi32(LoadVec(c + 4), first);
            const __m128i offsets = _mm_packus_epi16(_mm_packs_epi32(lo, hi), zero);
            const __m128i pairs = _mm_unpacklo_epi8(offsets, _mm_add_epi8(offsets, _mm_set1_epi8(1)));
            taps = _mm_shuffle_epi8(LoadVec(src + c[0]), pairs);
        } else
#endif
        {
        // Both taps of a pixel are adjacent bytes: one 16-bit load each.
        taps = _mm_setr_epi16(
            static_cast<short>(Load16(src + c[0])), static_cast<short>(Load16(src + c[1])),
            static_cast<short>(Load16(src + c[2])), static_cast<short>(Load16(src + c[3])),
            static_cast<short>(Load16(src + c[4])), static_cast<short>(Load16(src + c[5])),
            static_cast<short>(Load16(src + c[6])), static_cast<short>(Load16(src + c[7])));
        }
        __m128i s0 = _mm_madd_epi16(_mm_unpacklo_epi8(taps, zero), LoadVec(w + 2 * j));
        __m128i s1 = _mm_madd_epi16(_mm_unpackhi_epi8(taps, zero), LoadVec(w + 2 * j + 8));
        s0 = _mm_srli_epi32(_mm_add_epi32(s0, round), 8);
        s1 = _mm_srli_epi32(_mm_add_epi32(s1, round), 8);
        StoreVec(out + j, _mm_packs_epi32(s0, s1));
    }
    LinearRow<std::uint8_t, Single>(src, n - j, 1, 1, cols + j, w + 2 * j, out + j);
}

inline void VecLinearRow16uC1(const std::uint16_t* src, std::int32_t n, const std::int32_t* cols,
                       const std::uint16_t* w, std::uint16_t* out) {
    std::int32_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const std::int32_t* c = cols + j;
        // Pairs (a, b) of four pixels beside their weight pairs (w0, w1).
        const __m128i taps0 = _mm_setr_epi32(Load32(src + c[0]), Load32(src + c[1]), Load32(src + c[2]), Load32(src + c[3]));
        const __m128i taps1 = _mm_setr_epi32(Load32(src + c[4]), Load32(src + c[5]), Load32(src + c[6]), Load32(src + c[7]));
        const __m128i s0 = _mm_madd_epi16(_mm_xor_si128(taps0, SignBit16()), LoadVec(w + 2 * j));
        const __m128i s1 = _mm_madd_epi16(_mm_xor_si128(taps1, SignBit16()), LoadVec(w + 2 * j + 8));
        StoreVec(out + j, Biased16uSums(s0, s1));
    }
    LinearRow<std::uint16_t, Single>(src, n - j, 1, 1, cols + j, w + 2 * j, out + j);
}

inline void VecLinearRow32fC1(const float* src, std::int32_t n, const std::int32_t* cols, const float* f,
                       float* out) {
    std::int32_t j = 0;
    for (; j + 4 <= n; j += 4) {
        const std::int32_t* c = cols + j;
        const __m128 a = _mm_setr_ps(src[c[0]], src[c[1]], src[c[2]], src[c[3]]);
        const __m128 b = _mm_setr_ps(src[c[0] + 1], src[c[1] + 1], src[c[2] + 1], src[c[3] + 1]);
        _mm_storeu_ps(out + j, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, a), _mm_loadu_ps(f + j)), a));
    }
    LinearRow<float, Single>(src, n - j, 1, 1, cols + j, f + j, out + j);
}

inline void VecLinearBlend8u(std::uint8_t* dst, std::int32_t count, std::uint16_t w,
                      const std::uint16_t* upper, const std::uint16_t* lower) {
    const __m128i weights = _mm_set1_epi32(static_cast<std::int32_t>((std::uint32_t{w} << 16) | (kOne - w)));
    const __m128i round = _mm_set1_epi32(524288);
    auto mix = [&](__m128i a, __m128i b, bool high) {
        const __m128i ab = high ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b);
        return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(ab, weights), round), 20);
    };
    std::int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i a0 = LoadVec(upper + i), a1 = LoadVec(upper + i + 8);
        const __m128i b0 = LoadVec(lower + i), b1 = LoadVec(lower + i + 8);
        const __m128i r0 = _mm_packs_epi32(mix(a0, b0, false), mix(a0, b0, true));
        const __m128i r1 = _mm_packs_epi32(mix(a1, b1, false), mix(a1, b1, true));
        StoreVec(dst + i, _mm_packus_epi16(r0, r1));
    }
    LinearBlend<std::uint8_t, Single, false>(dst + i, count - i, w, upper + i, lower + i);
}

inline void VecLinearBlend16u(std::uint16_t* dst, std::int32_t count, std::uint16_t w,
                       const std::uint16_t* upper, const std::uint16_t* lower) {
    // Interleaved biased (u, l) pairs times (16384 - w, w).
    const __m128i weights = _mm_set1_epi32(static_cast<std::int32_t>((std::uint32_t{w} << 16) | (kOne - w)));
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i a = _mm_xor_si128(LoadVec(upper + i), SignBit16());
        const __m128i b = _mm_xor_si128(LoadVec(lower + i), SignBit16());
        const __m128i s0 = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights);
        const __m128i s1 = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights);
        StoreVec(dst + i, Biased16uSums(s0, s1));
    }
    LinearBlend<std::uint16_t, Single, false>(dst + i, count - i, w, upper + i, lower + i);
}

inline void VecLinearBlend32f(float* dst, std::int32_t count, float f, const float* upper,
                       const float* lower) {
    const __m128 wf = _mm_set1_ps(f);
    const __m128 wu = _mm_set1_ps(1.0f - f);
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_ps(dst + i, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(upper + i), wu),
                                          _mm_mul_ps(_mm_loadu_ps(lower + i), wf)));
    }
    LinearBlend<float, Single, false>(dst + i, count - i, f, upper + i, lower + i);
}

// ---- cubic ----

struct VecCoefficients {
    __m128 c1, c2, c3;
};

// The body's coefficients of four positions t.
inline VecCoefficients VecBodyCoefficients(__m128 t) {
    const __m128 c1 = _mm_add_ps(t, _mm_set1_ps(1.0f));
    const __m128 c2 = _mm_mul_ps(_mm_mul_ps(t, c1), _mm_set1_ps(0.5f));
    const __m128 c3 = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(t, _mm_set1_ps(1.0f)), c2), _mm_set1_ps(kThirdBody));
    return {c1, c2, c3};
}

inline __m128 VecCubicValue(__m128 f0, __m128 f1, __m128 f2, __m128 f3, const VecCoefficients& c) {
    const __m128 d1 = _mm_sub_ps(f1, f0);
    const __m128 d2 = _mm_sub_ps(_mm_sub_ps(f2, f1), d1);
    const __m128 d3 = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(_mm_sub_ps(f3, f2), f2), f1), d2);
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(f0, _mm_mul_ps(c.c1, d1)), _mm_mul_ps(c.c2, d2)),
                      _mm_mul_ps(c.c3, d3));
}

// The four taps (columns c - 1 .. c + 2) of four outputs, as floats.
inline void Taps(const std::uint8_t* src, const std::int32_t* c, __m128 f[4]) {
    const __m128i v = _mm_setr_epi32(Load32(src + c[0] - 1), Load32(src + c[1] - 1),
                                     Load32(src + c[2] - 1), Load32(src + c[3] - 1));
#if defined(__SSSE3__)
    for (int k = 0; k < 4; ++k) {
        const __m128i widen = _mm_setr_epi8(static_cast<char>(k), -1, -1, -1, static_cast<char>(4 + k), -1, -1, -1,
                                            static_cast<char>(8 + k), -1, -1, -1, static_cast<char>(12 + k), -1, -1, -1);
        f[k] = _mm_cvtepi32_ps(_mm_shuffle_epi8(v, widen));
    }
#else
    const __m128i byte = _mm_set1_epi32(0xFF);
    f[0] = _mm_cvtepi32_ps(_mm_and_si128(v, byte));
    f[1] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 8), byte));
    f[2] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 16), byte));
    f[3] = _mm_cvtepi32_ps(_mm_srli_epi32(v, 24));
#endif
}

inline void Taps(const std::uint16_t* src, const std::int32_t* c, __m128 f[4]) {
    const __m128i v01 = _mm_set_epi64x(Load64(src + c[1] - 1), Load64(src + c[0] - 1));
    const __m128i v23 = _mm_set_epi64x(Load64(src + c[3] - 1), Load64(src + c[2] - 1));
    const __m128i low = _mm_set1_epi32(0xFFFF);
    // Even taps in the low halves of the 32-bit lanes, odd taps in the high.
    const __m128 e01 = _mm_cvtepi32_ps(_mm_and_si128(v01, low));
    const __m128 e23 = _mm_cvtepi32_ps(_mm_and_si128(v23, low));
    const __m128 o01 = _mm_cvtepi32_ps(_mm_srli_epi32(v01, 16));
    const __m128 o23 = _mm_cvtepi32_ps(_mm_srli_epi32(v23, 16));
    f[0] = _mm_shuffle_ps(e01, e23, _MM_SHUFFLE(2, 0, 2, 0));
    f[1] = _mm_shuffle_ps(o01, o23, _MM_SHUFFLE(2, 0, 2, 0));
    f[2] = _mm_shuffle_ps(e01, e23, _MM_SHUFFLE(3, 1, 3, 1));
    f[3] = _mm_shuffle_ps(o01, o23, _MM_SHUFFLE(3, 1, 3, 1));
}

inline void Taps(const float* src, const std::int32_t* c, __m128 f[4]) {
    f[0] = _mm_loadu_ps(src + c[0] - 1);
    f[1] = _mm_loadu_ps(src + c[1] - 1);
    f[2] = _mm_loadu_ps(src + c[2] - 1);
    f[3] = _mm_loadu_ps(src + c[3] - 1);
    _MM_TRANSPOSE4_PS(f[0], f[1], f[2], f[3]);
}

template <class T>
void VecCubicRowC1(const T* src, std::int32_t n, const std::int32_t* cols, const float* ts,
                   float* out) {
    const std::int32_t body = BodyEnd(n);
    for (std::int32_t j = 0; j < body; j += 4) {
        __m128 f[4];
        Taps(src, cols + j, f);
        const VecCoefficients c = VecBodyCoefficients(_mm_loadu_ps(ts + j));
        _mm_storeu_ps(out + j, VecCubicValue(f[0], f[1], f[2], f[3], c));
    }
    CubicRowSingle<T>(src, n - body, 1, 1, cols + body, ts + body, out + body, 0);
}

template <class T>
void VecCubicBlend(T* dst, std::int32_t count, float t, const float* r0, const float* r1,
                   const float* r2, const float* r3) {
    const CubicCoefficients<float> s = SingleCoefficients<true>(t);
    const VecCoefficients c{_mm_set1_ps(s.c1), _mm_set1_ps(s.c2), _mm_set1_ps(s.c3)};
    const __m128 half = _mm_set1_ps(kHalfBody);
    auto value = [&](std::int32_t i) {
        return VecCubicValue(_mm_loadu_ps(r0 + i), _mm_loadu_ps(r1 + i), _mm_loadu_ps(r2 + i),
                             _mm_loadu_ps(r3 + i), c);
    };
    auto whole = [&](std::int32_t i) { return _mm_cvttps_epi32(_mm_add_ps(value(i), half)); };
    const std::int32_t body = BodyEnd(count);
    std::int32_t i = 0;
    if constexpr (sizeof(T) == 1) {
        for (; i + 16 <= body; i += 16) {
            const __m128i lo = _mm_packs_epi32(whole(i), whole(i + 4));
            const __m128i hi = _mm_packs_epi32(whole(i + 8), whole(i + 12));
            StoreVec(dst + i, _mm_packus_epi16(lo, hi));
        }
        for (; i < body; i += 4) {
            const __m128i v = _mm_packus_epi16(_mm_packs_epi32(whole(i), whole(i)), _mm_setzero_si128());
            const std::int32_t word = _mm_cvtsi128_si32(v);
            std::memcpy(dst + i, &word, 4);
        }
    } else if constexpr (sizeof(T) == 2) {
        for (; i + 8 <= body; i += 8) StoreVec(dst + i, PackU32ToU16(whole(i), whole(i + 4)));
        for (; i < body; i += 4) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), PackU32ToU16(whole(i), whole(i)));
        }
    } else {
        for (; i < body; i += 4) _mm_storeu_ps(dst + i, value(i));
    }
    CubicBlendSingle<T, false>(dst, body, count, t, r0, r1, r2, r3, body);
}

}  // namespace
}  // namespace prim::resize::ORVA_LEVEL_NS
