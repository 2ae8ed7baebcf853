// The display row kernels, compiled once per instruction-set level in a
// translation unit of its own that defines ORVA_PIXEL_LEVEL (the namespace of
// that level's copy), so the copies never mix at link time. The header calls
// no standard-library template for the same reason: an instantiation built
// for a newer processor could otherwise stand in for the baseline one.
//
// Every kernel gives the same bytes at every level: the vector loops cover
// whole blocks, the plain loops the rest of a row.
#ifndef ORVA_PIXEL_LEVEL
#error "define ORVA_PIXEL_LEVEL before including pixel_kernels_impl.h"
#endif

#include <cstdint>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "capture/display/pixel_kernels.h"

namespace orva::capture::pixels::ORVA_PIXEL_LEVEL {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

inline u32 Grey(u32 g) { return g * 0x010101u; }

// The plain loops, from pixel `first` of the row on.
// (Each direction and kind a loop of its own, for the compiler to vectorise.)
inline void Lut8Rest(const u8* src, u8* dst, u32 n, const u8* table, bool reversed, u32 first) {
    if (table == nullptr) {
        if (reversed) {
            for (u32 i = first; i < n; ++i) dst[n - 1 - i] = src[i];
        } else {
            for (u32 i = first; i < n; ++i) dst[i] = src[i];
        }
    } else if (reversed) {
        for (u32 i = first; i < n; ++i) dst[n - 1 - i] = table[src[i]];
    } else {
        for (u32 i = first; i < n; ++i) dst[i] = table[src[i]];
    }
}

inline void Grey8Rest(const u8* src, u32* dst, u32 n, const u8* table, bool reversed, u32 first) {
    if (table == nullptr) {
        if (reversed) {
            for (u32 i = first; i < n; ++i) dst[n - 1 - i] = Grey(src[i]);
        } else {
            for (u32 i = first; i < n; ++i) dst[i] = Grey(src[i]);
        }
    } else if (reversed) {
        for (u32 i = first; i < n; ++i) dst[n - 1 - i] = Grey(table[src[i]]);
    } else {
        for (u32 i = first; i < n; ++i) dst[i] = Grey(table[src[i]]);
    }
}

inline void Lut16Rest(const u16* src, u32* dst, u32 n, const u32* table, bool reversed, u32 first) {
    if (reversed) {
        for (u32 i = first; i < n; ++i) dst[n - 1 - i] = table[src[i]];
    } else {
        for (u32 i = first; i < n; ++i) dst[i] = table[src[i]];
    }
}

inline u32 LinearGrey(u32 v, const LinearMap& m) {
    const u32 c = v < m.top ? v : m.top;
    // The same single-precision steps as the vectors (every value exact up
    // to the product).
    const float f =
        (static_cast<float>(c) + 8388608.0f - (8388608.0f + static_cast<float>(m.low))) * m.slope +
        0.5f;
    const std::int32_t g = static_cast<std::int32_t>(f);
    return Grey(g < 0 ? 0u : g > m.maxOut ? u32{m.maxOut} : static_cast<u32>(g));
}

inline void LinearRest(const u16* src, u32* dst, u32 n, const LinearMap& m, bool reversed,
                       u32 first) {
    if (reversed) {
        for (u32 i = first; i < n; ++i) dst[n - 1 - i] = LinearGrey(src[i], m);
    } else {
        for (u32 i = first; i < n; ++i) dst[i] = LinearGrey(src[i], m);
    }
}

inline void KeepRest(const u8* src, u8* dst, u32 n, u32 step, u32 first) {
    for (u32 i = first; i < n; ++i) dst[i] = src[static_cast<std::uint64_t>(i) * step];
}

#if defined(__AVX2__)

// A 256-entry byte table as sixteen rows of sixteen, each row in both lanes.
struct Table256 {
    __m256i row[16];
    explicit Table256(const u8* table) {
        for (int k = 0; k < 16; ++k)
            row[k] = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
    }
    // table[x] of 32 bytes: the low nibble picks within each row, then bits
    // 4 to 7 choose between rows pairwise (each moved up to the byte's top
    // bit, which is what blendv reads).
    __m256i Lookup(__m256i x) const {
        const __m256i low = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
        __m256i s[8];
        const __m256i bit4 = _mm256_slli_epi16(x, 3);
        for (int j = 0; j < 8; ++j)
            s[j] = _mm256_blendv_epi8(_mm256_shuffle_epi8(row[2 * j], low),
                                      _mm256_shuffle_epi8(row[2 * j + 1], low), bit4);
        const __m256i bit5 = _mm256_slli_epi16(x, 2);
        for (int j = 0; j < 4; ++j) s[j] = _mm256_blendv_epi8(s[2 * j], s[2 * j + 1], bit5);
        const __m256i bit6 = _mm256_slli_epi16(x, 1);
        for (int j = 0; j < 2; ++j) s[j] = _mm256_blendv_epi8(s[2 * j], s[2 * j + 1], bit6);
        return _mm256_blendv_epi8(s[0], s[1], x);
    }
};

inline __m256i Load32(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void Store32(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// The 32 bytes in the opposite order.
inline __m256i Reverse32(__m256i v) {
    const __m256i backwards =
        _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11,
                         10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, backwards), 0x4E);
}

void Lut8(const u8* src, u8* dst, u32 n, const u8* table, bool reversed) {
    u32 i = 0;
    if (table == nullptr && !reversed) {
        std::memcpy(dst, src, n);
        return;
    }
    if (table != nullptr) {
        const Table256 t(table);
        for (; i + 32 <= n; i += 32) {
            const __m256i v = t.Lookup(Load32(src + i));
            if (reversed)
                Store32(dst + n - i - 32, Reverse32(v));
            else
                Store32(dst + i, v);
        }
    } else {
        for (; i + 32 <= n; i += 32) Store32(dst + n - i - 32, Reverse32(Load32(src + i)));
    }
    Lut8Rest(src, dst, n, table, reversed, i);
}

// Writes 16 grey bytes, present in both lanes of v, as 16 BGRX pixels at d
// (d[0] from byte 0), or backwards (d[0] from byte 15).
inline void StoreGrey16(__m256i v, u32* d, bool reversed) {
    constexpr char z = -128;  // a shuffle index that writes 0
    const __m256i forwards[2] = {
        _mm256_setr_epi8(0, 0, 0, z, 1, 1, 1, z, 2, 2, 2, z, 3, 3, 3, z, 4, 4, 4, z, 5, 5, 5, z, 6,
                         6, 6, z, 7, 7, 7, z),
        _mm256_setr_epi8(8, 8, 8, z, 9, 9, 9, z, 10, 10, 10, z, 11, 11, 11, z, 12, 12, 12, z, 13,
                         13, 13, z, 14, 14, 14, z, 15, 15, 15, z)};
    const __m256i backwards[2] = {
        _mm256_setr_epi8(15, 15, 15, z, 14, 14, 14, z, 13, 13, 13, z, 12, 12, 12, z, 11, 11, 11, z,
                         10, 10, 10, z, 9, 9, 9, z, 8, 8, 8, z),
        _mm256_setr_epi8(7, 7, 7, z, 6, 6, 6, z, 5, 5, 5, z, 4, 4, 4, z, 3, 3, 3, z, 2, 2, 2, z, 1,
                         1, 1, z, 0, 0, 0, z)};
    const __m256i* order = reversed ? backwards : forwards;
    Store32(d, _mm256_shuffle_epi8(v, order[0]));
    Store32(d + 8, _mm256_shuffle_epi8(v, order[1]));
}

// Writes the 32 grey bytes of v as 32 BGRX pixels at d (d[0] from byte 0),
// or backwards (d[0] from byte 31).
inline void StoreGrey32(__m256i v, u32* d, bool reversed) {
    const __m256i low = _mm256_broadcastsi128_si256(_mm256_castsi256_si128(v));
    const __m256i high = _mm256_broadcastsi128_si256(_mm256_extracti128_si256(v, 1));
    StoreGrey16(reversed ? high : low, d, reversed);
    StoreGrey16(reversed ? low : high, d + 16, reversed);
}

void Grey8ToBgrx(const u8* src, u32* dst, u32 n, const u8* table, bool reversed) {
    u32 i = 0;
    if (table != nullptr) {
        const Table256 t(table);
        for (; i + 32 <= n; i += 32)
            StoreGrey32(t.Lookup(Load32(src + i)), reversed ? dst + n - i - 32 : dst + i, reversed);
    } else {
        // Each 16 samples loaded straight into both lanes.
        for (; i + 16 <= n; i += 16) {
            const __m256i v = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
            StoreGrey16(v, reversed ? dst + n - i - 16 : dst + i, reversed);
        }
    }
    Grey8Rest(src, dst, n, table, reversed, i);
}

void Lut16ToBgrx(const u16* src, u32* dst, u32 n, const u32* table, bool reversed) {
    // Eight lookups per gather.
    u32 i = 0;
    const __m256i backwards = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const int* t = reinterpret_cast<const int*>(table);
    for (; i + 16 <= n; i += 16) {
        const __m256i a =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        const __m256i b =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8)));
        const __m256i pa = _mm256_i32gather_epi32(t, a, 4);
        const __m256i pb = _mm256_i32gather_epi32(t, b, 4);
        if (reversed) {
            Store32(dst + n - i - 8, _mm256_permutevar8x32_epi32(pa, backwards));
            Store32(dst + n - i - 16, _mm256_permutevar8x32_epi32(pb, backwards));
        } else {
            Store32(dst + i, pa);
            Store32(dst + i + 8, pb);
        }
    }
    Lut16Rest(src, dst, n, table, reversed, i);
}

#if defined(__AVX512BW__)

// The AVX-512 build: 64 samples a pass in the same steps as the AVX2 one
// (every 128-bit lane alike), then 16 pixels per store.
void Linear16ToBgrx(const u16* src, u32* dst, u32 n, const LinearMap& m, bool reversed) {
    const __m512i top = _mm512_set1_epi16(static_cast<short>(m.top));
    const __m512i exponent = _mm512_set1_epi16(0x4B00);
    const __m512 low = _mm512_set1_ps(8388608.0f + static_cast<float>(m.low));
    const __m512 slope = _mm512_set1_ps(m.slope);
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512i maxOut = _mm512_set1_epi8(static_cast<char>(m.maxOut));
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    // In lane k the forward index spreads grey bytes 4k to 4k + 3 of the
    // lane, the backward one bytes 15 - 4k down to 12 - 4k.
    alignas(64) char spread[2][64];
    for (int b = 0; b < 64; ++b) {
        const int pixel = b / 4, byte = b % 4;
        spread[0][b] = static_cast<char>(byte == 3 ? -128 : pixel);
        spread[1][b] = static_cast<char>(byte == 3 ? -128 : 15 - pixel);
    }
    const __m512i forwards = _mm512_load_si512(spread[0]);
    const __m512i backwards = _mm512_load_si512(spread[1]);
    const auto level = [&](__m512i words) {
        const __m512 x = _mm512_sub_ps(_mm512_castsi512_ps(words), low);
        return _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(x, slope), half));
    };
    const auto levels = [&](__m512i v) {
        v = _mm512_min_epu16(v, top);
        return _mm512_packs_epi32(level(_mm512_unpacklo_epi16(v, exponent)),
                                  level(_mm512_unpackhi_epi16(v, exponent)));
    };
    u32 i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i a = levels(_mm512_loadu_si512(src + i));
        const __m512i b = levels(_mm512_loadu_si512(src + i + 32));
        const __m512i grey =
            _mm512_min_epu8(_mm512_permutexvar_epi64(order, _mm512_packus_epi16(a, b)), maxOut);
        u32* d = reversed ? dst + n - i - 64 : dst + i;
        // Quarter q of the grey bytes in every lane.
        const __m512i quarter[4] = {
            _mm512_shuffle_i32x4(grey, grey, 0x00), _mm512_shuffle_i32x4(grey, grey, 0x55),
            _mm512_shuffle_i32x4(grey, grey, 0xAA), _mm512_shuffle_i32x4(grey, grey, 0xFF)};
        for (int q = 0; q < 4; ++q) {
            _mm512_storeu_si512(d + 16 * q, _mm512_shuffle_epi8(quarter[reversed ? 3 - q : q],
                                                                reversed ? backwards : forwards));
        }
    }
    LinearRest(src, dst, n, m, reversed, i);
}

#else

void Linear16ToBgrx(const u16* src, u32* dst, u32 n, const LinearMap& m, bool reversed) {
    // A sample beside the exponent word 0x4B00 is the single 2^23 + v; less
    // 2^23 + low that is v - low exactly, with no conversion.
    const __m256i top = _mm256_set1_epi16(static_cast<short>(m.top));
    const __m256i exponent = _mm256_set1_epi16(0x4B00);
    const __m256 low = _mm256_set1_ps(8388608.0f + static_cast<float>(m.low));
    const __m256 slope = _mm256_set1_ps(m.slope);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256i maxOut = _mm256_set1_epi8(static_cast<char>(m.maxOut));
    const auto level = [&](__m256i words) {
        const __m256 x = _mm256_sub_ps(_mm256_castsi256_ps(words), low);
        return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(x, slope), half));
    };
    // Sixteen samples to levels in row order (unpacking and packing stay
    // within each lane); the signed packs keep the sign, so that levels below
    // 0 give 0 and ones above 255 give 255 in the byte pack.
    const auto levels = [&](__m256i v) {
        v = _mm256_min_epu16(v, top);
        return _mm256_packs_epi32(level(_mm256_unpacklo_epi16(v, exponent)),
                                  level(_mm256_unpackhi_epi16(v, exponent)));
    };
    u32 i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i a = levels(Load32(src + i));
        const __m256i b = levels(Load32(src + i + 16));
        const __m256i grey =
            _mm256_min_epu8(_mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8), maxOut);
        StoreGrey32(grey, reversed ? dst + n - i - 32 : dst + i, reversed);
    }
    LinearRest(src, dst, n, m, reversed, i);
}

#endif

void KeepEvery8(const u8* src, u8* dst, u32 n, u32 step) {
    u32 i = 0;
    // The vector loops read whole blocks of step x 32 bytes, so they stop
    // before the last output sample (the row may end right after it).
    if (step == 2) {
        const __m256i mask = _mm256_set1_epi16(0x00FF);
        for (; i + 32 < n; i += 32) {
            const u8* s = src + std::uint64_t{i} * 2;
            const __m256i a = _mm256_and_si256(Load32(s), mask);
            const __m256i b = _mm256_and_si256(Load32(s + 32), mask);
            Store32(dst + i, _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
        }
    } else if (step == 4) {
        const __m256i mask = _mm256_set1_epi32(0xFF);
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        for (; i + 32 < n; i += 32) {
            const u8* s = src + std::uint64_t{i} * 4;
            const __m256i a = _mm256_and_si256(Load32(s), mask);
            const __m256i b = _mm256_and_si256(Load32(s + 32), mask);
            const __m256i c = _mm256_and_si256(Load32(s + 64), mask);
            const __m256i d = _mm256_and_si256(Load32(s + 96), mask);
            const __m256i bytes =
                _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d));
            Store32(dst + i, _mm256_permutevar8x32_epi32(bytes, order));
        }
    }
    KeepRest(src, dst, n, step, i);
}

#else

void Lut8(const u8* src, u8* dst, u32 n, const u8* table, bool reversed) {
    if (table == nullptr && !reversed) {
        std::memcpy(dst, src, n);
        return;
    }
    Lut8Rest(src, dst, n, table, reversed, 0);
}

void Grey8ToBgrx(const u8* src, u32* dst, u32 n, const u8* table, bool reversed) {
    Grey8Rest(src, dst, n, table, reversed, 0);
}

void Lut16ToBgrx(const u16* src, u32* dst, u32 n, const u32* table, bool reversed) {
    Lut16Rest(src, dst, n, table, reversed, 0);
}

void Linear16ToBgrx(const u16* src, u32* dst, u32 n, const LinearMap& m, bool reversed) {
    LinearRest(src, dst, n, m, reversed, 0);
}

void KeepEvery8(const u8* src, u8* dst, u32 n, u32 step) { KeepRest(src, dst, n, step, 0); }

#endif

constexpr PixelKernels kKernels = {Lut8, Grey8ToBgrx, Lut16ToBgrx, Linear16ToBgrx, KeepEvery8};

}  // namespace orva::capture::pixels::ORVA_PIXEL_LEVEL
