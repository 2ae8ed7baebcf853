// The row kernels of the demosaic engine, written as plain loops for the
// compiler to vectorise (the AVX2 build adds hand-written vectors for the
// 8-bit average rule, the most used one). Each instruction-set level compiles this header once,
// in a translation unit of its own that defines ORVA_BAYER_LEVEL (the
// namespace of that level's copy), so the copies never mix at link time. The
// header therefore calls no standard-library template: an instantiation built
// for a newer processor could otherwise stand in for the baseline one.
//
// Every kernel works in integers and gives the same bytes at every level.
#ifndef ORVA_BAYER_LEVEL
#error "define ORVA_BAYER_LEVEL before including bayer_kernels.h"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "capture/display/bayer_internal.h"
#include "childdriver/orva_api.h"

namespace orva::capture::bayer::ORVA_BAYER_LEVEL {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// Four output bytes read and written as one word at any address.
using UnalignedWord = std::uint32_t __attribute__((may_alias, aligned(1)));

// Pixels per pass through the row buffers on the stack (even, so every pass
// but the last of a row starts on the same column parity).
constexpr u32 kChunk = 512;

template <typename T>
inline T Lesser(T a, T b) {
    return b < a ? b : a;
}

// floor((a + b) / 2) without widening.
template <typename T>
inline T FloorMean(T a, T b) {
    return static_cast<T>((a & b) + ((a ^ b) >> 1));
}

// The arithmetic type one size up from a sample type.
template <typename T>
struct Wider;
template <>
struct Wider<u8> {
    using type = u16;
};
template <>
struct Wider<u16> {
    using type = u32;
};

// Where an output format puts red, green and blue: planar formats in three
// planes of n samples, interleaved ones at pixel x step + offset.
struct Layout {
    bool planar;
    u32 step;
    u32 red, green, blue;
};

constexpr Layout LayoutOf(u32 format) {
    switch (format) {
        case cvfmtBgr24:
            return {false, 3, 2, 1, 0};
        case cvfmtXrgb32:
            return {false, 4, 1, 2, 3};
        case cvfmtBgrx32:
            return {false, 4, 2, 1, 0};
        case cvfmtRgb48:
        case cvfmtRgb24:
            return {false, 3, 0, 1, 2};
        default:
            return {true, 1, 0, 0, 0};
    }
}

// Writes count pixels from the row buffers, starting at pixel index first.
// The four-byte formats leave their pad byte as it was.
template <typename T, u32 Format>
void StoreRow(T* __restrict out, u64 n, u64 first, const T* __restrict r, const T* __restrict g,
              const T* __restrict b, u32 count) {
    constexpr Layout kLayout = LayoutOf(Format);
    if constexpr (kLayout.planar) {
        std::memcpy(out + first, r, count * sizeof(T));
        std::memcpy(out + n + first, g, count * sizeof(T));
        std::memcpy(out + 2 * n + first, b, count * sizeof(T));
    } else if constexpr (kLayout.step == 3) {
        T* p = out + first * 3;
        for (u32 i = 0; i < count; ++i) {
            p[3 * i + kLayout.red] = r[i];
            p[3 * i + kLayout.green] = g[i];
            p[3 * i + kLayout.blue] = b[i];
        }
    } else {
        static_assert(sizeof(T) == 1, "four-sample formats hold bytes");
        constexpr u32 kKeep = ~((0xFFu << (8 * kLayout.red)) | (0xFFu << (8 * kLayout.green)) |
                                (0xFFu << (8 * kLayout.blue)));
        UnalignedWord* p = reinterpret_cast<UnalignedWord*>(out + first * 4);
        for (u32 i = 0; i < count; ++i) {
            p[i] = (p[i] & kKeep) | (u32{r[i]} << (8 * kLayout.red)) |
                   (u32{g[i]} << (8 * kLayout.green)) | (u32{b[i]} << (8 * kLayout.blue));
        }
    }
}

// ---- Fast -------------------------------------------------------------------------------------

// The sites of a 2 x 2 cell (0 top left, 1 top right, 2 bottom left, 3
// bottom right) that give red, blue and the two greens, by pattern.
struct CellSites {
    u32 red, blue, green1, green2;
};
constexpr CellSites kCellSites[4] = {{0, 3, 1, 2}, {1, 2, 0, 3}, {2, 1, 0, 3}, {3, 0, 1, 2}};

// One colour per 2 x 2 cell, written to both of its rows. An odd last column
// or row takes its neighbours from the other side.
template <typename T, u32 Format>
void FastFrame(const T* in, u32 w, u32 h, u32 pattern, T* out) {
    const u64 n = u64{w} * h;
    const CellSites s = kCellSites[pattern & 3];
    alignas(64) T red[kChunk], green[kChunk], blue[kChunk];
    for (u32 cy = 0; cy < h; cy += 2) {
        const u32 dy = cy + 1 < h ? cy + 1 : (cy > 0 ? cy - 1 : cy);
        const T* rows[2] = {in + u64{cy} * w, in + u64{dy} * w};
        const auto site = [&](u32 k) { return rows[k >> 1] + (k & 1); };
        for (u32 x0 = 0; x0 < w; x0 += kChunk) {
            const u32 count = Lesser(kChunk, w - x0);
            const T* pr = site(s.red) + x0;
            const T* pb = site(s.blue) + x0;
            const T* pg1 = site(s.green1) + x0;
            const T* pg2 = site(s.green2) + x0;
            const u32 cells = count / 2;
            for (u32 j = 0; j < cells; ++j) {
                const T r = pr[2 * j], b = pb[2 * j];
                const T g = FloorMean<T>(pg1[2 * j], pg2[2 * j]);
                red[2 * j] = r;
                red[2 * j + 1] = r;
                green[2 * j] = g;
                green[2 * j + 1] = g;
                blue[2 * j] = b;
                blue[2 * j + 1] = b;
            }
            if (count & 1) {
                // The odd last column: its right neighbours are the column before.
                const u32 cx = w - 1, rx = cx > 0 ? cx - 1 : cx;
                const auto at = [&](u32 k) { return rows[k >> 1][(k & 1) ? rx : cx]; };
                const u32 i = count - 1;
                red[i] = at(s.red);
                blue[i] = at(s.blue);
                green[i] = FloorMean<T>(at(s.green1), at(s.green2));
            }
            StoreRow<T, Format>(out, n, u64{cy} * w + x0, red, green, blue, count);
            if (cy + 1 < h)
                StoreRow<T, Format>(out, n, u64{cy + 1} * w + x0, red, green, blue, count);
        }
    }
}

// ---- Average ----------------------------------------------------------------------------------

// Whether site (x, y) of a pattern is green, and the colour of a row's other
// sites (0 red, 2 blue). The level's own copy of the pattern table.
inline bool GreenSite(u32 pattern, u32 x, u32 y) {
    return ((pattern & 3) == 1 || (pattern & 3) == 2) == (((x ^ y) & 1) == 0);
}
inline bool RedRow(u32 pattern, u32 y) {
    // Red shares the top row with green in patterns 0 and 1, the bottom row in 2 and 3.
    return ((pattern & 3) < 2) == ((y & 1) == 0);
}

// One interior pixel of the average rule at m[i], by whether it is a green site.
// own: the colour of the row's other sites; other: the third colour.
template <typename T>
inline void AveragePixel(bool greenSite, const T* u, const T* m, const T* d, std::ptrdiff_t i,
                         T* own, T* green, T* other) {
    using W = typename Wider<T>::type;
    if (greenSite) {
        green[i] = m[i];
        own[i] = static_cast<T>((W{m[i - 1]} + m[i + 1] + 1) >> 1);
        other[i] = static_cast<T>((W{u[i]} + d[i] + 1) >> 1);
    } else {
        own[i] = m[i];
        green[i] = static_cast<T>((W{m[i - 1]} + m[i + 1] + u[i] + d[i] + 2) >> 2);
        other[i] = static_cast<T>((W{u[i - 1]} + u[i + 1] + d[i - 1] + d[i + 1] + 2) >> 2);
    }
}

#if defined(__AVX2__)
// The 8-bit run 32 pixels at a time while whole vectors fit (the row's sites
// alternate with the byte lanes: the non-green ones are summed in 16-bit
// lanes, the green ones use the rounding byte mean, which is the rule's
// (a + b + 1) >> 1). Returns the pixels done; the plain loop does the rest.
template <bool FirstGreen>
u32 AverageRunVector(const u8* u, const u8* m, const u8* d, u32 count, u8* own, u8* green,
                     u8* other) {
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i two = _mm256_set1_epi16(2);
    // The non-green sites' bytes as 16-bit values: odd lanes when the first
    // pixel is green.
    const auto pick = [&](__m256i v) {
        return FirstGreen ? _mm256_srli_epi16(v, 8) : _mm256_and_si256(v, lowBytes);
    };
    // 16-bit values into the non-green lanes, bytes of keep in the green ones.
    const auto put = [&](__m256i words, __m256i keep) {
        return FirstGreen ? _mm256_or_si256(_mm256_slli_epi16(words, 8), _mm256_and_si256(keep, lowBytes))
                          : _mm256_or_si256(words, _mm256_andnot_si256(lowBytes, keep));
    };
    const auto load = [](const u8* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
    const auto store = [](u8* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); };
    u32 x = 0;
    for (; x + 32 <= count; x += 32) {
        const __m256i l = load(m + x - 1), c = load(m + x), r = load(m + x + 1);
        const __m256i up = load(u + x), dn = load(d + x);
        const __m256i ul = load(u + x - 1), ur = load(u + x + 1);
        const __m256i dl = load(d + x - 1), dr = load(d + x + 1);
        const __m256i cross = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(pick(l), pick(r)),
                             _mm256_add_epi16(_mm256_add_epi16(pick(up), pick(dn)), two)),
            2);
        const __m256i diagonal = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(pick(ul), pick(ur)),
                             _mm256_add_epi16(_mm256_add_epi16(pick(dl), pick(dr)), two)),
            2);
        store(own + x, put(pick(c), _mm256_avg_epu8(l, r)));
        store(green + x, put(cross, c));
        store(other + x, put(diagonal, _mm256_avg_epu8(up, dn)));
    }
    return x;
}
#endif

// count pixels of one row from m[0] on; pixel 0 is a green site when
// FirstGreen, and the sites alternate.
template <typename T, bool FirstGreen>
void AverageRun(const T* __restrict u, const T* __restrict m, const T* __restrict d, u32 count,
                T* __restrict own, T* __restrict green, T* __restrict other) {
    using W = typename Wider<T>::type;
    std::ptrdiff_t done = 0;
#if defined(__AVX2__)
    if constexpr (sizeof(T) == 1) done = AverageRunVector<FirstGreen>(u, m, d, count, own, green, other);
#endif
    // Signed positions: the neighbours of position 0 are at -1.
    const std::ptrdiff_t pairs = count / 2;
    for (std::ptrdiff_t k = done / 2; k < pairs; ++k) {
        const std::ptrdiff_t g = FirstGreen ? 2 * k : 2 * k + 1;
        const std::ptrdiff_t c = FirstGreen ? 2 * k + 1 : 2 * k;
        green[g] = m[g];
        own[g] = static_cast<T>((W{m[g - 1]} + m[g + 1] + 1) >> 1);
        other[g] = static_cast<T>((W{u[g]} + d[g] + 1) >> 1);
        own[c] = m[c];
        green[c] = static_cast<T>((W{m[c - 1]} + m[c + 1] + u[c] + d[c] + 2) >> 2);
        other[c] = static_cast<T>((W{u[c - 1]} + u[c + 1] + d[c - 1] + d[c + 1] + 2) >> 2);
    }
    if (count & 1) AveragePixel<T>(FirstGreen, u, m, d, count - 1, own, green, other);
}

// Every site with all eight neighbours, from its 3 x 3 neighbourhood; the
// one-pixel border is left as it was.
template <typename T, u32 Format>
void AverageFrame(const T* in, u32 w, u32 h, u32 pattern, T* out) {
    if (w < 3 || h < 3) return;
    const u64 n = u64{w} * h;
    alignas(64) T own[kChunk], green[kChunk], other[kChunk];
    for (u32 y = 1; y + 1 < h; ++y) {
        const T* m = in + u64{y} * w;
        const T* u = m - w;
        const T* d = m + w;
        // Column 1 starts every pass (kChunk is even): its colour decides.
        const bool firstGreen = GreenSite(pattern, 1, y);
        const bool redRow = RedRow(pattern, y);
        const T* r = redRow ? own : other;
        const T* b = redRow ? other : own;
        for (u32 x0 = 1; x0 + 1 < w; x0 += kChunk) {
            const u32 count = Lesser(kChunk, w - 1 - x0);
            if (firstGreen) {
                AverageRun<T, true>(u + x0, m + x0, d + x0, count, own, green, other);
            } else {
                AverageRun<T, false>(u + x0, m + x0, d + x0, count, own, green, other);
            }
            StoreRow<T, Format>(out, n, u64{y} * w + x0, r, green, b, count);
        }
    }
}

// ---- Bicubic ----------------------------------------------------------------------------------

// The cubic rule at phase 1/2 (a = -1) over four values: the weights
// -1/8, 5/8, 5/8, -1/8 make the sum s / 8 with s = 5 (b + c) - (a + d), exact
// in integers. The floating-point kind rounds s / 8 to nearest, ties to even
// (as nearbyint does), and gives 0 for sums not above 0; the integer kind
// (weights x 1024, then >> 10) floors s / 8 and gives 0 below 0. Both clamp to
// 65535. Acc is int16 where the values stay below 2^10 (8-bit mosaics: at most
// 318 after the first pass), else int32.
template <bool Float, typename Acc>
inline u16 Cubic(Acc a, Acc b, Acc c, Acc d) {
    const Acc s = static_cast<Acc>(5 * (b + c) - (a + d));
    Acc v;
    if constexpr (Float) {
        v = static_cast<Acc>((s + 3 + ((s >> 3) & 1)) >> 3);
    } else {
        v = static_cast<Acc>(s >> 3);
    }
    v = v < 0 ? Acc{0} : v;
    if constexpr (sizeof(Acc) > 2) v = v > 65535 ? Acc{65535} : v;
    return static_cast<u16>(v);
}

// One row of a quarter plane (every second sample of src, qw of them)
// enlarged across to 2 qw values; work holds qw + 3 values.
template <typename T, bool Float, typename Acc>
void EnlargeRow(const T* __restrict src, u32 qw, u16* __restrict work, u16* __restrict out) {
    // work[j + 1] = sample j, with the edge samples repeated: the taps
    // beyond the row read its first and last sample.
    for (std::size_t j = 0; j < qw; ++j) work[j + 1] = src[2 * j];
    work[0] = work[1];
    work[qw + 1] = work[qw];
    work[qw + 2] = work[qw];
    for (std::size_t j = 0; j < qw; ++j) {
        out[2 * j] = work[j + 1];
        out[2 * j + 1] =
            Cubic<Float, Acc>(static_cast<Acc>(work[j]), static_cast<Acc>(work[j + 1]),
                              static_cast<Acc>(work[j + 2]), static_cast<Acc>(work[j + 3]));
    }
}

// The cubic rule down four rows of count values.
template <bool Float, typename Acc>
void CubicRows(const u16* __restrict a, const u16* __restrict b, const u16* __restrict c,
               const u16* __restrict d, u32 count, u16* __restrict out) {
    for (u32 x = 0; x < count; ++x)
        out[x] = Cubic<Float, Acc>(static_cast<Acc>(a[x]), static_cast<Acc>(b[x]),
                                   static_cast<Acc>(c[x]), static_cast<Acc>(d[x]));
}

// One output row of the merge: red from plane 0, blue from plane 1, green the
// floor of the mean of planes 2 and 3, each read at column x + next[plane]
// (clamped to the last of the ew columns) and clamped to top.
template <typename T, u32 Format>
void MergeRow(const u16* const planes[4], const u8 next[4], u32 ew, u32 width, u16 top, T* out,
              u64 n, u64 first) {
    alignas(64) T red[kChunk], green[kChunk], blue[kChunk];
    for (u32 x0 = 0; x0 < width; x0 += kChunk) {
        const u32 count = Lesser(kChunk, width - x0);
        // Columns below ew - 1 read x + 1 without clamping.
        const u32 direct = x0 + count < ew ? count : (ew - 1 > x0 ? ew - 1 - x0 : 0);
        const u16* pr = planes[0] + next[0] + x0;
        const u16* pb = planes[1] + next[1] + x0;
        const u16* pg1 = planes[2] + next[2] + x0;
        const u16* pg2 = planes[3] + next[3] + x0;
        for (u32 i = 0; i < direct; ++i) {
            red[i] = static_cast<T>(Lesser<u16>(pr[i], top));
            blue[i] = static_cast<T>(Lesser<u16>(pb[i], top));
            green[i] = static_cast<T>(Lesser<u16>(FloorMean<u16>(pg1[i], pg2[i]), top));
        }
        for (u32 i = direct; i < count; ++i) {
            const u32 x = x0 + i;
            const auto read = [&](int k) { return planes[k][Lesser<u32>(x + next[k], ew - 1)]; };
            red[i] = static_cast<T>(Lesser<u16>(read(0), top));
            blue[i] = static_cast<T>(Lesser<u16>(read(1), top));
            green[i] = static_cast<T>(Lesser<u16>(FloorMean<u16>(read(2), read(3)), top));
        }
        StoreRow<T, Format>(out, n, first + x0, red, green, blue, count);
    }
}

// ---- The level's table ------------------------------------------------------------------------

// Calls F<T, format> for a colour output format (T by the format's sample size).
template <template <typename, u32> class F, typename... Args>
void ByFormat(u32 format, Args... args) {
    switch (format) {
        case cvfmtRgbPlane8:
            return F<u8, cvfmtRgbPlane8>::Run(args...);
        case cvfmtBgr24:
            return F<u8, cvfmtBgr24>::Run(args...);
        case cvfmtXrgb32:
            return F<u8, cvfmtXrgb32>::Run(args...);
        case cvfmtBgrx32:
            return F<u8, cvfmtBgrx32>::Run(args...);
        case cvfmtRgb24:
            return F<u8, cvfmtRgb24>::Run(args...);
        case cvfmtRgbPlane16:
            return F<u16, cvfmtRgbPlane16>::Run(args...);
        case cvfmtRgb48:
            return F<u16, cvfmtRgb48>::Run(args...);
        default:
            return;
    }
}

template <typename T, u32 Format>
struct FastEntry {
    static void Run(const void* in, u32 w, u32 h, u32 pattern, void* out) {
        FastFrame<T, Format>(static_cast<const T*>(in), w, h, pattern, static_cast<T*>(out));
    }
};

template <typename T, u32 Format>
struct AverageEntry {
    static void Run(const void* in, u32 w, u32 h, u32 pattern, void* out) {
        AverageFrame<T, Format>(static_cast<const T*>(in), w, h, pattern, static_cast<T*>(out));
    }
};

template <typename T, u32 Format>
struct MergeEntry {
    static void Run(const u16* const* planes, const u8* next, u32 ew, u32 width, u16 top, void* out,
                    u64 n, u64 first) {
        MergeRow<T, Format>(planes, next, ew, width, top, static_cast<T*>(out), n, first);
    }
};

inline void Fast(const void* in, u32 w, u32 h, u32 pattern, u32 format, void* out) {
    ByFormat<FastEntry>(format, in, w, h, pattern, out);
}

inline void Average(const void* in, u32 w, u32 h, u32 pattern, u32 format, void* out) {
    ByFormat<AverageEntry>(format, in, w, h, pattern, out);
}

inline void Enlarge(const void* src, bool sixteen, bool useFloat, u32 qw, u16* work, u16* out) {
    if (sixteen) {
        const u16* s = static_cast<const u16*>(src);
        useFloat ? EnlargeRow<u16, true, std::int32_t>(s, qw, work, out)
                 : EnlargeRow<u16, false, std::int32_t>(s, qw, work, out);
    } else {
        const u8* s = static_cast<const u8*>(src);
        useFloat ? EnlargeRow<u8, true, std::int16_t>(s, qw, work, out)
                 : EnlargeRow<u8, false, std::int16_t>(s, qw, work, out);
    }
}

inline void Down(const u16* const* rows, bool sixteen, bool useFloat, u32 count, u16* out) {
    if (sixteen) {
        useFloat ? CubicRows<true, std::int32_t>(rows[0], rows[1], rows[2], rows[3], count, out)
                 : CubicRows<false, std::int32_t>(rows[0], rows[1], rows[2], rows[3], count, out);
    } else {
        useFloat ? CubicRows<true, std::int16_t>(rows[0], rows[1], rows[2], rows[3], count, out)
                 : CubicRows<false, std::int16_t>(rows[0], rows[1], rows[2], rows[3], count, out);
    }
}

inline void Merge(const u16* const* planes, const u8* next, u32 ew, u32 width, u16 top, u32 format,
                  void* out, u64 n, u64 first) {
    ByFormat<MergeEntry>(format, planes, next, ew, width, top, out, n, first);
}

constexpr Kernels kKernels = {Fast, Average, Enlarge, Down, Merge};

}  // namespace orva::capture::bayer::ORVA_BAYER_LEVEL
