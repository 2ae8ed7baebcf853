// Six-tap row functions of the vector levels (2 to 4): the filters without
// borders and the vertical combinations on four single-precision lanes, the
// border-aware filters one sample at a time at the border columns with their
// interior handed to the filter without borders.
//
// Every product and partial sum is single precision, in the orders fixed
// below, so levels 2 to 4 give the same bits. Two level options: 8u tap
// groups are widened with one byte shuffle where the file is compiled for
// SSSE3 (level 4) and by two unpacks otherwise, with the same lanes; with
// kDoubleBorder32f (level 3) the border columns of 32f rows are summed in
// double precision and rounded once.
//
// Needs: row buffers on a 16-byte boundary (aligned loads in the
// combinations, aligned stores of c4 pixels), the column weight table on an
// 8-byte boundary.
#pragma once

#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include <cstdint>
#include <cstring>

#include "childdriver/primitives/resize_sixtap.h"

namespace prim::resize::ORVA_LEVEL_NS {
namespace {

// The constants the routines load, on 16-byte boundaries.
struct alignas(16) SixTapConstants {
    float roundHalf[4];      // 0.5 + 2^-23, the single nearest 0.5000001
    std::int32_t bias32[4];  // -32768 before the signed pack of 16u sums
    std::int16_t bias16[8];  // 0x8000 added back after it
    std::uint8_t widen[16];  // byte shuffle: bytes 0-3 to four 32-bit lanes
};
alignas(16) constexpr SixTapConstants kSixTapConstants = {
    {0.5f + 0x1p-23f, 0.5f + 0x1p-23f, 0.5f + 0x1p-23f, 0.5f + 0x1p-23f},
    {-32768, -32768, -32768, -32768},
    {-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768},
    {0, 255, 255, 255, 1, 255, 255, 255, 2, 255, 255, 255, 3, 255, 255, 255}};

inline __m128i LoadConst(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }

// Eight bytes into the low half, the high half zero; no alignment needed.
inline __m128 LoadLow64(const void* p) {
    std::int64_t v;
    std::memcpy(&v, p, 8);
    return _mm_castsi128_ps(_mm_cvtsi64_si128(v));
}

inline std::int32_t Bytes4(const void* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Four bytes in the low 32 bits to four 32-bit lanes.
inline __m128i Widen8(__m128i v) {
#if defined(__SSSE3__)
    return _mm_shuffle_epi8(v, LoadConst(kSixTapConstants.widen));
#else
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
#endif
}

// Tap groups as floats: four samples, exactly three (the fourth lane 0) and
// exactly two (lanes 2 and 3 zero). No load reaches past its last sample.
inline __m128 Load4(const std::uint8_t* p) {
    return _mm_cvtepi32_ps(Widen8(_mm_cvtsi32_si128(Bytes4(p))));
}
inline __m128 Load4(const std::uint16_t* p) {
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                              _mm_setzero_si128()));
}
inline __m128 Load4(const float* p) { return _mm_loadu_ps(p); }

inline __m128 Load3(const std::uint8_t* p) {
    std::uint16_t two;
    std::memcpy(&two, p, 2);
    return _mm_cvtepi32_ps(Widen8(_mm_cvtsi32_si128(two | (std::int32_t{p[2]} << 16))));
}
inline __m128 Load3(const std::uint16_t* p) {
    const __m128i two = _mm_cvtsi32_si128(Bytes4(p));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_insert_epi16(two, p[2], 2), _mm_setzero_si128()));
}
inline __m128 Load3(const float* p) { return _mm_movelh_ps(LoadLow64(p), _mm_load_ss(p + 2)); }

inline __m128 Load2(const std::uint8_t* p) {
    std::uint16_t two;
    std::memcpy(&two, p, 2);
    return _mm_cvtepi32_ps(Widen8(_mm_cvtsi32_si128(two)));
}
inline __m128 Load2(const std::uint16_t* p) {
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_cvtsi32_si128(Bytes4(p)), _mm_setzero_si128()));
}
inline __m128 Load2(const float* p) { return LoadLow64(p); }
// Two weights into lanes 0 and 1.
inline __m128 LoadPair(const float* w) { return LoadLow64(w); }

// The weight builder of levels 2 to 4: one group per iteration in two vector
// groups (taps 0-3, then taps 4 and 5), the distance clamped to 3 by the
// absolute-value mask and a minimum instead of a test, so that every tap is
// read from the table (a distance of 3 reads the zero past its end). The
// sum runs over taps 0, 1, 3, 2, 4, 5.
inline void SixTapWeightsVector(const float* v, std::int32_t count, float* w, const float* table) {
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 three = _mm_set1_ps(3.0f);
    const __m128 hundred = _mm_set1_ps(100.0f);
    const __m128 tapsLow = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    const __m128 tapsHigh = _mm_setr_ps(4.0f, 5.0f, 0.0f, 1.0f);
    // Four taps' weights: (c - k) x (T[k+1] - T[k]) + T[k].
    auto group = [&](__m128 d) {
        const __m128 c = _mm_mul_ps(_mm_min_ps(_mm_and_ps(d, absMask), three), hundred);
        const __m128i k = _mm_cvttps_epi32(c);
        alignas(16) std::int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), k);
        const __m128 t0 = _mm_setr_ps(table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
        const __m128 t1 =
            _mm_setr_ps(table[at[0] + 1], table[at[1] + 1], table[at[2] + 1], table[at[3] + 1]);
        return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(c, _mm_cvtepi32_ps(k)), _mm_sub_ps(t1, t0)), t0);
    };
    for (std::int32_t i = 0; i < count; ++i, w += 6) {
        const __m128 a = _mm_set1_ps(-v[i] - 2.0f);
        const __m128 low = group(_mm_add_ps(a, tapsLow));
        const __m128 high = group(_mm_add_ps(a, tapsHigh));
        alignas(16) float lw[4];
        alignas(16) float hw[4];
        _mm_store_ps(lw, low);
        _mm_store_ps(hw, high);
        float sum = 0.0f;
        sum = sum + lw[0];
        sum = sum + lw[1];
        sum = sum + lw[3];
        sum = sum + lw[2];
        sum = sum + hw[0];
        sum = sum + hw[1];
        const __m128 total = _mm_set1_ps(sum);
        _mm_storeu_ps(w, _mm_div_ps(low, total));
        _mm_storel_pi(reinterpret_cast<__m64*>(w + 4), _mm_div_ps(high, total));
    }
}

template <class T, bool kDoubleBorder32f>
struct SixTapVectorRows {
    // ---- border columns, one sample at a time ----

    // kLeft: tap 5 is added before tap 4 (left-border columns).
    template <bool kLeft>
    static float BorderSample(const T* s, const std::int32_t* at, std::int32_t c, const float* w) {
        if constexpr (kDoubleBorder32f && sizeof(T) == 4) {
            double p[6];
            for (int j = 0; j < 6; ++j)
                p[j] = static_cast<double>(w[j]) * static_cast<double>(s[at[j] + c]);
            const double a = ((p[0] + p[1]) + p[2]) + p[3];
            return static_cast<float>(kLeft ? (a + p[5]) + p[4] : (a + p[4]) + p[5]);
        } else {
            float p[6];
            for (int j = 0; j < 6; ++j) p[j] = w[j] * static_cast<float>(s[at[j] + c]);
            const float a = ((p[0] + p[1]) + p[2]) + p[3];
            return kLeft ? (a + p[5]) + p[4] : (a + p[4]) + p[5];
        }
    }

    template <int Q, bool kLeft>
    static void BorderColumns(const T* s, std::int32_t p, const std::int32_t* cols, const float* w,
                              float* out, std::int32_t from, std::int32_t to, SixTapSpan span) {
        for (std::int32_t k = from; k < to; ++k) {
            std::int32_t at[6];
            SixTapClampedTaps(cols[k] / p, p, span, at);
            for (std::int32_t c = 0; c < Q; ++c) {
                out[k * Q + c] = BorderSample<kLeft>(s, at, c, w + 6 * k);
            }
        }
    }

    template <int Q>
    static void Border(const T* s, std::int32_t p, const std::int32_t* cols, const float* w,
                       float* out, std::int32_t n, std::int32_t left, std::int32_t right) {
        if (n <= 0) return;
        const SixTapSpan span = SixTapSpan::Of(left, right);
        const SixTapPhases ph = SixTapPhases::Of(cols, p, n, left, right);
        BorderColumns<Q, true>(s, p, cols, w, out, 0, ph.leftEnd, span);
        if (ph.interiorEnd > ph.leftEnd) {
            NoBorder<Q>(s, p, cols + ph.leftEnd, w + 6 * ph.leftEnd, out + ph.leftEnd * Q,
                        ph.interiorEnd - ph.leftEnd);
        }
        BorderColumns<Q, false>(s, p, cols, w, out, ph.interiorEnd, n, span);
    }

    // ---- filters without borders ----

    // One pixel of c4 or c3: the taps of the pixel's samples in four lanes,
    // each lane ((p0 + p1) + (p2 + p3)) + (p4 + p5). kExact3: the last tap
    // is read three samples wide (c3 with a pixel stride of 3).
    template <bool kExact3>
    static __m128 Pixel(const T* q, std::int32_t p, const float* w) {
        const __m128 p0 = _mm_mul_ps(Load4(q - 2 * p), _mm_set1_ps(w[0]));
        const __m128 p1 = _mm_mul_ps(Load4(q - p), _mm_set1_ps(w[1]));
        const __m128 p2 = _mm_mul_ps(Load4(q), _mm_set1_ps(w[2]));
        const __m128 p3 = _mm_mul_ps(Load4(q + p), _mm_set1_ps(w[3]));
        const __m128 p4 = _mm_mul_ps(Load4(q + 2 * p), _mm_set1_ps(w[4]));
        const __m128 s5 = kExact3 ? Load3(q + 3 * p) : Load4(q + 3 * p);
        const __m128 p5 = _mm_mul_ps(s5, _mm_set1_ps(w[5]));
        return _mm_add_ps(_mm_add_ps(_mm_add_ps(p0, p1), _mm_add_ps(p2, p3)), _mm_add_ps(p4, p5));
    }

    // One c1 column: even taps in lane 0, odd taps in lane 1. Four then two
    // (columns x-2..x+1, then x+2, x+3): (p0 + p4) + p2 and (p1 + p5) + p3;
    // two then four (x-2, x-1, then x..x+3): (p0 + p2) + p4 and (p1 + p3) + p5.
    static __m128 ColumnLanes(const T* q, const float* w, bool fourThenTwo) {
        if (fourThenTwo) {
            const __m128 four = _mm_mul_ps(Load4(q - 2), _mm_loadu_ps(w));
            const __m128 two = _mm_mul_ps(Load2(q + 2), LoadPair(w + 4));
            return _mm_add_ps(_mm_add_ps(four, two), _mm_movehl_ps(four, four));
        }
        const __m128 two = _mm_mul_ps(Load2(q - 2), LoadPair(w));
        const __m128 four = _mm_mul_ps(Load4(q), _mm_loadu_ps(w + 2));
        return _mm_add_ps(_mm_add_ps(two, four), _mm_movehl_ps(four, four));
    }
    static bool FourThenTwo(const float* group) {
        return reinterpret_cast<std::uintptr_t>(group) % 16 == 0;
    }

    template <int Q>
    static void NoBorder(const T* s, std::int32_t p, const std::int32_t* cols, const float* w,
                         float* out, std::int32_t n) {
        if constexpr (Q == 1) {
            // Two columns per step, each output its even sum plus its odd
            // sum. A group starting on a 16-byte boundary is read four then
            // two, one 8 bytes past it two then four; the last column of an
            // odd count alone, always four then two.
            std::int32_t k = 0;
            for (; k + 2 <= n; k += 2) {
                const float* g = w + 6 * k;
                const __m128 a = ColumnLanes(s + cols[k], g, FourThenTwo(g));
                const __m128 b = ColumnLanes(s + cols[k + 1], g + 6, FourThenTwo(g + 6));
                const __m128 both = _mm_movelh_ps(a, b);  // even, odd of k; even, odd of k + 1
                const __m128 sums = _mm_add_ps(_mm_shuffle_ps(both, both, _MM_SHUFFLE(2, 0, 2, 0)),
                                               _mm_shuffle_ps(both, both, _MM_SHUFFLE(3, 1, 3, 1)));
                _mm_storel_pi(reinterpret_cast<__m64*>(out + k), sums);
            }
            if (k < n) {
                const __m128 a = ColumnLanes(s + cols[k], w + 6 * k, true);
                _mm_store_ss(out + k, _mm_add_ss(a, _mm_shuffle_ps(a, a, 1)));
            }
        } else if constexpr (Q == 4) {
            for (std::int32_t k = 0; k < n; ++k) {
                _mm_store_ps(out + 4 * k, Pixel<false>(s + cols[k], 4, w + 6 * k));
            }
        } else {
            for (std::int32_t k = 0; k < n; ++k) {
                const __m128 v = p == 3 ? Pixel<true>(s + cols[k], 3, w + 6 * k)
                                        : Pixel<false>(s + cols[k], p, w + 6 * k);
                float* o = out + 3 * k;
                _mm_storel_pi(reinterpret_cast<__m64*>(o), v);
                _mm_store_ss(o + 2, _mm_movehl_ps(v, v));
            }
        }
    }

    // ---- vertical combinations ----

    // ((((((0 + p0) + p1) + p2) + p3) + p4) + p5) in each lane.
    static __m128 VSum(const __m128* w, __m128 b0, __m128 b1, __m128 b2, __m128 b3, __m128 b4,
                       __m128 b5) {
        __m128 a = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(b0, w[0]));
        a = _mm_add_ps(a, _mm_mul_ps(b1, w[1]));
        a = _mm_add_ps(a, _mm_mul_ps(b2, w[2]));
        a = _mm_add_ps(a, _mm_mul_ps(b3, w[3]));
        a = _mm_add_ps(a, _mm_mul_ps(b4, w[4]));
        return _mm_add_ps(a, _mm_mul_ps(b5, w[5]));
    }

    // The four lanes as samples: 8u and 16u add 0.5 + 2^-23, truncate and
    // saturate through the packs; 32f as they are.
    static void Convert(__m128 sum, T* out4) {
        if constexpr (sizeof(T) == 4) {
            _mm_storeu_ps(out4, sum);
        } else {
            const __m128i v =
                _mm_cvttps_epi32(_mm_add_ps(sum, _mm_load_ps(kSixTapConstants.roundHalf)));
            if constexpr (sizeof(T) == 1) {
                const __m128i w16 = _mm_packs_epi32(v, v);
                const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(w16, w16));
                std::memcpy(out4, &bytes, 4);
            } else {
                const __m128i biased = _mm_add_epi32(v, LoadConst(kSixTapConstants.bias32));
                const __m128i w16 = _mm_sub_epi16(_mm_packs_epi32(biased, biased),
                                                  LoadConst(kSixTapConstants.bias16));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out4), w16);
            }
        }
    }

    template <bool kAlpha>
    static void Combine(T* d, std::int32_t n, const float* w, const float* b0, const float* b1,
                        const float* b2, const float* b3, const float* b4, const float* b5) {
        const std::int32_t total = kAlpha ? 3 * n : n;
        if (total <= 0) return;
        __m128 wv[6];
        for (int j = 0; j < 6; ++j) wv[j] = _mm_set1_ps(w[j]);
        // Buffer element i goes to destination sample i, or for the alpha
        // form to sample i % 3 of pixel i / 3.
        auto at = [](std::int32_t i) { return kAlpha ? 4 * (i / 3) + i % 3 : i; };
        std::int32_t i = 0;
        for (; i + 4 <= total; i += 4) {
            const __m128 sum =
                VSum(wv, _mm_load_ps(b0 + i), _mm_load_ps(b1 + i), _mm_load_ps(b2 + i),
                     _mm_load_ps(b3 + i), _mm_load_ps(b4 + i), _mm_load_ps(b5 + i));
            if constexpr (kAlpha) {
                T four[4];
                Convert(sum, four);
                for (std::int32_t l = 0; l < 4; ++l) d[at(i + l)] = four[l];
            } else {
                Convert(sum, d + i);
            }
        }
        for (; i < total; ++i) {
            const __m128 sum =
                VSum(wv, _mm_load_ss(b0 + i), _mm_load_ss(b1 + i), _mm_load_ss(b2 + i),
                     _mm_load_ss(b3 + i), _mm_load_ss(b4 + i), _mm_load_ss(b5 + i));
            T four[4];
            Convert(sum, four);
            d[at(i)] = four[0];
        }
    }
};

}  // namespace
}  // namespace prim::resize::ORVA_LEVEL_NS

// Levels 2 to 4: the builder with the table, and the form the core calls.
#define PRIM_RESIZE_DEFINE_SIXTAP_VECTOR_WEIGHTS(suffix)                                     \
    void prim_resize_sixtap_weights##suffix(const float* v, std::int32_t n, float* w,        \
                                            const float* table) {                            \
        prim::resize::ORVA_LEVEL_NS::SixTapWeightsVector(v, n, w, table);                    \
    }                                                                                        \
    void prim_resize_sixtap_core_weights##suffix(const float* v, std::int32_t n, float* w) { \
        prim_resize_sixtap_weights##suffix(v, n, w, prim_resize_sixtap_kernel_table);        \
    }
