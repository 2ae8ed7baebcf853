// Row kernels of levels 2 to 4 in SSE2 intrinsics, with the SSE3 unaligned
// load where the translation unit is compiled for SSE3 and byte shuffles for
// the three-channel interleaves where it is compiled for SSSE3.
//
// Included only by level_sse2.cpp, level_sse3.cpp and level_ssse3.cpp, each
// compiled with its own instruction set; everything is in the level's own
// namespace (level_ns.h) with internal linkage, so no level's code is ever
// merged into another's.
#pragma once

#include <emmintrin.h>
#if defined(__SSE3__)
#include <pmmintrin.h>
#endif
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include <cstddef>
#include <cstdint>

#include "childdriver/primitives/add_vector_ops.h"
#include "childdriver/primitives/level_ns.h"
#include "childdriver/primitives/prim_row.h"

namespace prim::ORVA_LEVEL_NS {
namespace {

inline __m128i LoadU(const std::uint8_t* p) {
#if defined(__SSE3__)
    return _mm_lddqu_si128(reinterpret_cast<const __m128i*>(p));
#else
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
#endif
}

inline void StoreU(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Identity and constant stretches of a lookup table with 16-byte stores.
struct SimdLutFill {
    template <class T>
    static void Identity(T* t, std::int32_t from, std::int32_t to) {
        constexpr std::int32_t kLanes = 16 / sizeof(T);
        std::int32_t s = from;
        for (; s < to && !IsAligned(t + s, 16); ++s) t[s] = static_cast<T>(s);
        if (to - s >= kLanes) {
            __m128i v;
            __m128i step;
            if constexpr (sizeof(T) == 1) {
                v = _mm_add_epi8(_mm_set1_epi8(static_cast<char>(s)),
                                 _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
                step = _mm_set1_epi8(16);
            } else {
                v = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(s)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
                step = _mm_set1_epi16(8);
            }
            for (; s + kLanes <= to; s += kLanes) {
                _mm_store_si128(reinterpret_cast<__m128i*>(t + s), v);
                v = sizeof(T) == 1 ? _mm_add_epi8(v, step) : _mm_add_epi16(v, step);
            }
        }
        for (; s < to; ++s) t[s] = static_cast<T>(s);
    }
    template <class T>
    static void Constant(T* t, std::int32_t from, std::int32_t to, T value) {
        constexpr std::int32_t kLanes = 16 / sizeof(T);
        const __m128i v = sizeof(T) == 1 ? _mm_set1_epi8(static_cast<char>(value))
                                         : _mm_set1_epi16(static_cast<short>(value));
        std::int32_t s = from;
        for (; s < to && !IsAligned(t + s, 16); ++s) t[s] = value;
        for (; s + kLanes <= to; s += kLanes) _mm_store_si128(reinterpret_cast<__m128i*>(t + s), v);
        for (; s < to; ++s) t[s] = value;
    }
};

// Masks of the three-channel interleave with byte shuffles. Three 16-byte
// output blocks take 16 bytes of each plane; for every block and plane one
// shuffle moves the plane's bytes to the positions they take in that block and
// zeroes the others, so each block is the OR of three shuffles.
// kSample: bytes per sample.
template <int kSample>
struct Interleave3Masks {
    // [block][plane][byte]: the plane byte that goes to this block byte, 0x80
    // (the shuffle's zero) where the block byte takes another plane.
    std::uint8_t place[3][3][16]{};

    constexpr Interleave3Masks() {
        for (int block = 0; block < 3; ++block) {
            for (int byte = 0; byte < 16; ++byte) {
                const int sample = (16 * block + byte) / kSample;  // output sample index
                const int pixel = sample / 3;
                for (int plane = 0; plane < 3; ++plane) {
                    place[block][plane][byte] =
                        plane == sample % 3 ? static_cast<std::uint8_t>(pixel * kSample + byte % kSample) : 0x80;
                }
            }
        }
    }
};

// The add works on groups of this many bytes and prefetches the lines this
// far ahead of the group it is adding.
inline constexpr std::size_t kAddBlockBytes = 128;
inline constexpr std::size_t kAddPrefetchAhead = 256;

template <int kLevelNumber>
struct SimdRows {
    static constexpr int kLevel = kLevelNumber;
    using LutFill = SimdLutFill;

    static void Fence() { _mm_sfence(); }

    // Fills n bytes with b0 at even offsets from p and b1 at odd ones.
    static void FillRun(std::uint8_t* p, std::size_t n, std::uint8_t b0, std::uint8_t b1, bool stream) {
        if (n < 16) {
            for (std::size_t i = 0; i < n; ++i) p[i] = (i & 1) ? b1 : b0;
            return;
        }
        const short even = static_cast<short>(b0 | (b1 << 8));
        const short odd = static_cast<short>(b1 | (b0 << 8));
        StoreU(p, _mm_set1_epi16(even));
        std::size_t i = BytesToAlign(p, 16);
        const __m128i v = _mm_set1_epi16((i & 1) ? odd : even);
        if (stream) {
            for (; i + 16 <= n; i += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(p + i), v);
        } else {
            for (; i + 64 <= n; i += 64) {
                auto* q = reinterpret_cast<__m128i*>(p + i);
                _mm_store_si128(q, v);
                _mm_store_si128(q + 1, v);
                _mm_store_si128(q + 2, v);
                _mm_store_si128(q + 3, v);
            }
            for (; i + 16 <= n; i += 16) _mm_store_si128(reinterpret_cast<__m128i*>(p + i), v);
        }
        // The last 16 bytes, overlapping what is already written.
        StoreU(p + n - 16, _mm_set1_epi16(((n - 16) & 1) ? odd : even));
    }

    static void CopyRun(const std::uint8_t* s, std::uint8_t* d, std::size_t n, bool stream) {
        if (n < 16) {
            std::size_t i = 0;
            if (n >= 8) {
                const std::uint64_t head = Load64(s);
                const std::uint64_t tail = Load64(s + n - 8);
                Store64(d, head);
                Store64(d + n - 8, tail);
                return;
            }
            for (; i < n; ++i) d[i] = s[i];
            return;
        }
        const __m128i last = LoadU(s + n - 16);
        StoreU(d, LoadU(s));
        std::size_t i = BytesToAlign(d, 16);
        if (stream) {
            for (; i + 16 <= n; i += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), LoadU(s + i));
        } else {
            for (; i + 64 <= n; i += 64) {
                const __m128i a = LoadU(s + i);
                const __m128i b = LoadU(s + i + 16);
                const __m128i c = LoadU(s + i + 32);
                const __m128i e = LoadU(s + i + 48);
                auto* q = reinterpret_cast<__m128i*>(d + i);
                _mm_store_si128(q, a);
                _mm_store_si128(q + 1, b);
                _mm_store_si128(q + 2, c);
                _mm_store_si128(q + 3, e);
            }
            for (; i + 16 <= n; i += 16) _mm_store_si128(reinterpret_cast<__m128i*>(d + i), LoadU(s + i));
        }
        StoreU(d + n - 16, last);
    }

    static void ShiftRow8u(const std::uint8_t* s, std::uint8_t* d, std::size_t n, unsigned count) {
        // Shift 16-bit lanes, then clear the bits each odd byte pushed into
        // the top of the even byte below it.
        const __m128i cnt = _mm_cvtsi32_si128(static_cast<int>(count));
        const __m128i mask = _mm_set1_epi8(static_cast<char>(0xFFU >> count));
        std::size_t i = 0;
        for (; i + 32 <= n; i += 32) {
            const __m128i a = _mm_and_si128(_mm_srl_epi16(LoadU(s + i), cnt), mask);
            const __m128i b = _mm_and_si128(_mm_srl_epi16(LoadU(s + i + 16), cnt), mask);
            StoreU(d + i, a);
            StoreU(d + i + 16, b);
        }
        for (; i + 16 <= n; i += 16) StoreU(d + i, _mm_and_si128(_mm_srl_epi16(LoadU(s + i), cnt), mask));
        for (; i < n; ++i) d[i] = static_cast<std::uint8_t>(s[i] >> count);
    }

    static void ShiftRow16u(const std::uint8_t* s, std::uint8_t* d, std::size_t n, unsigned count) {
        const __m128i cnt = _mm_cvtsi32_si128(static_cast<int>(count));
        std::size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            const __m128i a = _mm_srl_epi16(LoadU(s + 2 * i), cnt);
            const __m128i b = _mm_srl_epi16(LoadU(s + 2 * i + 16), cnt);
            StoreU(d + 2 * i, a);
            StoreU(d + 2 * i + 16, b);
        }
        for (; i + 8 <= n; i += 8) StoreU(d + 2 * i, _mm_srl_epi16(LoadU(s + 2 * i), cnt));
        for (; i < n; ++i) Store16(d + 2 * i, static_cast<std::uint16_t>(Load16(s + 2 * i) >> count));
    }

    // Runs op over a row: samples one at a time until the destination is
    // 16-byte aligned (when a whole number of samples gets it there), then
    // eight 16-byte blocks at a time with the lines ahead prefetched, then one
    // block, then one sample at a time. Every block of a group is read before
    // any is written, so a source that is the destination region itself is
    // read unchanged.
    template <std::size_t kSampleBytes, class Op>
    static void AddLoop(const std::uint8_t* s, std::uint8_t* d, std::size_t n, std::int32_t k, Op op) {
        const std::size_t bytes = n * kSampleBytes;
        std::size_t i = 0;
        const std::size_t head = BytesToAlign(d, 16);
        if (bytes >= head + kAddBlockBytes && head % kSampleBytes == 0) {
            AddSamples<kSampleBytes>(s, d, 0, head, k);
            i = head;
            if (IsAligned(s + i, 16)) {
                i = AddBlocks<true, true>(s, d, i, bytes, op);
            } else {
                i = AddBlocks<false, true>(s, d, i, bytes, op);
            }
        } else {
            i = AddBlocks<false, false>(s, d, i, bytes, op);
        }
        AddSamples<kSampleBytes>(s, d, i, bytes, k);
    }

    // The block part of AddLoop from byte i; returns where the blocks end.
    template <bool kAlignedSource, bool kAlignedDestination, class Op>
    static std::size_t AddBlocks(const std::uint8_t* s, std::uint8_t* d, std::size_t i, std::size_t bytes, Op op) {
        auto load = [](const std::uint8_t* p) {
            return kAlignedSource ? _mm_load_si128(reinterpret_cast<const __m128i*>(p)) : LoadU(p);
        };
        auto loadDst = [](const std::uint8_t* p) {
            return kAlignedDestination ? _mm_load_si128(reinterpret_cast<const __m128i*>(p)) : LoadU(p);
        };
        auto store = [](std::uint8_t* p, __m128i v) {
            if constexpr (kAlignedDestination) {
                _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
            } else {
                StoreU(p, v);
            }
        };
        const std::uint8_t* sp = s + i;
        std::uint8_t* dp = d + i;
        for (; i + kAddBlockBytes <= bytes; i += kAddBlockBytes) {
            _mm_prefetch(reinterpret_cast<const char*>(sp + kAddPrefetchAhead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(sp + kAddPrefetchAhead + 64), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(dp + kAddPrefetchAhead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(dp + kAddPrefetchAhead + 64), _MM_HINT_T0);
            __m128i r[kAddBlockBytes / 16];
            for (std::size_t b = 0; b < kAddBlockBytes / 16; ++b) r[b] = op(load(sp + 16 * b), loadDst(dp + 16 * b));
            for (std::size_t b = 0; b < kAddBlockBytes / 16; ++b) store(dp + 16 * b, r[b]);
            sp += kAddBlockBytes;
            dp += kAddBlockBytes;
        }
        for (; i + 16 <= bytes; i += 16) store(d + i, op(load(s + i), loadDst(d + i)));
        return i;
    }

    // The adds for factor k (below the emptying factor), with the vector
    // form chosen once per row.
    static void AddRow8u(const std::uint8_t* s, std::uint8_t* d, std::size_t n, std::int32_t k) {
        WithAddOp8u<Vec128>(k, [&](auto op) { AddLoop<1>(s, d, n, k, op); });
    }

    static void AddRow16u(const std::uint8_t* s, std::uint8_t* d, std::size_t n, std::int32_t k) {
        WithAddOp16u<Vec128>(k, [&](auto op) { AddLoop<2>(s, d, n, k, op); });
    }

    template <int C>
    static void InterleaveRow8u(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t w,
                                bool stream) {
        std::size_t x = 0;
        if constexpr (C == 4) {
            x = InterleaveHead(planes, d, w, 4, 1);
            const bool aligned = IsAligned(d + 4 * x, 16);
            if (aligned && stream) {
                x = Interleave4Blocks<true, true>(planes, d, x, w);
            } else if (aligned) {
                x = Interleave4Blocks<true, false>(planes, d, x, w);
            } else {
                x = Interleave4Blocks<false, false>(planes, d, x, w);
            }
        } else {
#if defined(__SSSE3__)
            x = Interleave3Shuffle<1>(planes, d, w, stream);
#else
            // Four pixels as three 32-bit words.
            for (; x + 4 <= w; x += 4) {
                std::uint32_t words[3] = {0, 0, 0};
                for (unsigned j = 0; j < 12; ++j) {
                    words[j / 4] |= std::uint32_t{planes[j % 3][x + j / 3]} << (8 * (j % 4));
                }
                std::memcpy(d + 3 * x, words, sizeof words);
            }
#endif
        }
        InterleavePixels(planes, d, x, w, C, 1);
    }

    static void InterleaveRow16uP3(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t w,
                                   bool stream) {
        std::size_t x = 0;
#if defined(__SSSE3__)
        x = Interleave3Shuffle<2>(planes, d, w, stream);
#else
        (void)stream;
        // Four pixels (24 bytes) as three 64-bit words.
        for (; x + 4 <= w; x += 4) {
            std::uint64_t words[3] = {0, 0, 0};
            for (unsigned j = 0; j < 12; ++j) {
                words[j / 4] |= std::uint64_t{Load16(planes[j % 3] + 2 * (x + j / 3))} << (16 * (j % 4));
            }
            std::memcpy(d + 6 * x, words, sizeof words);
        }
#endif
        InterleavePixels(planes, d, x, w, 3, 2);
    }

    // Copies pixels from..w-1 one at a time.
    static void InterleavePixels(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t from, std::size_t w,
                                 int channels, std::size_t sampleBytes) {
        for (std::size_t x = from; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                std::memcpy(d + (channels * x + c) * sampleBytes, planes[c] + x * sampleBytes, sampleBytes);
            }
        }
    }

    // Writes the first pixels one at a time until the destination pixel is
    // aligned to `alignment` bytes; returns how many, 0 when no pixel boundary
    // within that many pixels is aligned or the row is shorter (all blocks are
    // then written unaligned).
    static std::size_t InterleaveHead(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t w,
                                      int channels, std::size_t sampleBytes, std::size_t alignment = 16) {
        const std::size_t pixelBytes = channels * sampleBytes;
        std::size_t head = 0;
        while (head < alignment && !IsAligned(d + head * pixelBytes, alignment)) ++head;
        if (head == alignment || head > w) return 0;
        InterleavePixels(planes, d, 0, head, channels, sampleBytes);
        return head;
    }

    // One 16-byte store: non-temporal, aligned or unaligned.
    template <bool kAligned, bool kStream>
    static void Put(std::uint8_t* p, __m128i v) {
        static_assert(kAligned || !kStream, "non-temporal stores need aligned addresses");
        if constexpr (kStream) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
        } else if constexpr (kAligned) {
            _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
        } else {
            StoreU(p, v);
        }
    }

    // Four planes, 16 pixels (one 64-byte line) at a time from pixel x;
    // returns the first pixel not written.
    template <bool kAligned, bool kStream>
    static std::size_t Interleave4Blocks(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t x,
                                         std::size_t w) {
        const std::uint8_t* p0 = planes[0];
        const std::uint8_t* p1 = planes[1];
        const std::uint8_t* p2 = planes[2];
        const std::uint8_t* p3 = planes[3];
        for (; x + 16 <= w; x += 16) {
            const __m128i a = LoadU(p0 + x);
            const __m128i b = LoadU(p1 + x);
            const __m128i c = LoadU(p2 + x);
            const __m128i e = LoadU(p3 + x);
            const __m128i lo01 = _mm_unpacklo_epi8(a, b);
            const __m128i hi01 = _mm_unpackhi_epi8(a, b);
            const __m128i lo23 = _mm_unpacklo_epi8(c, e);
            const __m128i hi23 = _mm_unpackhi_epi8(c, e);
            std::uint8_t* out = d + 4 * x;
            Put<kAligned, kStream>(out, _mm_unpacklo_epi16(lo01, lo23));
            Put<kAligned, kStream>(out + 16, _mm_unpackhi_epi16(lo01, lo23));
            Put<kAligned, kStream>(out + 32, _mm_unpacklo_epi16(hi01, hi23));
            Put<kAligned, kStream>(out + 48, _mm_unpackhi_epi16(hi01, hi23));
        }
        return x;
    }

#if defined(__SSSE3__)
    // Interleaves whole groups of 16 bytes per plane with byte shuffles,
    // after a head of single pixels that aligns the destination where a
    // pixel boundary allows it; returns the number of pixels done.
    template <int kSample>
    static std::size_t Interleave3Shuffle(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t w,
                                          bool stream) {
        const std::size_t x = InterleaveHead(planes, d, w, 3, kSample);
        const bool aligned = IsAligned(d + 3 * kSample * x, 16);
        if (aligned && stream) return Interleave3Groups<kSample, true, true>(planes, d, x, w);
        if (aligned) return Interleave3Groups<kSample, true, false>(planes, d, x, w);
        return Interleave3Groups<kSample, false, false>(planes, d, x, w);
    }

    template <int kSample, bool kAligned, bool kStream>
    static std::size_t Interleave3Groups(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t x,
                                         std::size_t w) {
        static constexpr Interleave3Masks<kSample> kMasks;
        constexpr std::size_t kPixels = 16 / kSample;
        const std::uint8_t* p0 = planes[0];
        const std::uint8_t* p1 = planes[1];
        const std::uint8_t* p2 = planes[2];
        __m128i place[3][3];
        for (int k = 0; k < 3; ++k) {
            for (int c = 0; c < 3; ++c) place[k][c] = LoadU(kMasks.place[k][c]);
        }
        auto group = [&](std::size_t at, std::uint8_t* out) {
            const __m128i a = LoadU(p0 + kSample * at);
            const __m128i b = LoadU(p1 + kSample * at);
            const __m128i c = LoadU(p2 + kSample * at);
            for (int k = 0; k < 3; ++k) {
                Put<kAligned, kStream>(out + 16 * k,
                                       _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, place[k][0]),
                                                                 _mm_shuffle_epi8(b, place[k][1])),
                                                    _mm_shuffle_epi8(c, place[k][2])));
            }
        };
        // Four groups are three whole 64-byte lines.
        for (; x + 4 * kPixels <= w; x += 4 * kPixels) {
            std::uint8_t* out = d + 3 * kSample * x;
            group(x, out);
            group(x + kPixels, out + 48);
            group(x + 2 * kPixels, out + 96);
            group(x + 3 * kPixels, out + 144);
        }
        for (; x + kPixels <= w; x += kPixels) group(x, d + 3 * kSample * x);
        return x;
    }
#endif
};

}  // namespace
}  // namespace prim::ORVA_LEVEL_NS
