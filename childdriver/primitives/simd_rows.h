// Row kernels of levels 2 to 4 in SSE2 intrinsics, with the SSE3 unaligned
// load where the translation unit is compiled for SSE3 and byte shuffles for
// the three-channel interleaves where it is compiled for SSSE3.
//
// Included only by level_sse2.cpp, level_sse3.cpp and level_ssse3.cpp, each
// compiled with its own instruction set; everything has internal linkage so
// no level's code is ever merged into another's.
#pragma once

#include <emmintrin.h>
#if defined(__SSE3__)
#include <pmmintrin.h>
#endif
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include <array>
#include <cstddef>
#include <cstdint>

#include "childdriver/primitives/add_formula.h"
#include "childdriver/primitives/prim_row.h"

namespace prim {
namespace {

inline __m128i LoadU(const std::uint8_t* p) {
#if defined(__SSE3__)
    return _mm_lddqu_si128(reinterpret_cast<const __m128i*>(p));
#else
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
#endif
}

inline void StoreU(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Non-temporal when asked and the address allows it, else an ordinary store.
inline void StoreBlock(std::uint8_t* p, __m128i v, bool stream) {
    if (stream && IsAligned(p, 16)) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    } else {
        StoreU(p, v);
    }
}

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

// Masks of the three-channel interleave with byte shuffles. Within three
// 16-byte output blocks, the byte positions that take plane c differ from
// block to block and together cover all 16 positions exactly once, so one
// shuffle per plane puts every sample at its position in the block that takes
// it. Each block then takes plane c from the positions of one of three
// classes (sample index modulo 3). kSample: bytes per sample.
template <int kSample>
struct Interleave3Masks {
    std::array<std::array<std::uint8_t, 16>, 3> shuffle{};  // [plane][byte]
    std::array<std::array<std::uint8_t, 16>, 3> cls{};      // [class][byte]: 0xFF where the byte is of that class
    std::array<std::array<int, 3>, 3> classOf{};            // [block][plane]

    constexpr Interleave3Masks() {
        for (int byte = 0; byte < 16; ++byte) cls[(byte / kSample) % 3][byte] = 0xFF;
        for (int block = 0; block < 3; ++block) {
            for (int byte = 0; byte < 16; ++byte) {
                const int sample = (16 * block + byte) / kSample;  // output sample index
                const int plane = sample % 3;
                const int pixel = sample / 3;
                shuffle[plane][byte] = static_cast<std::uint8_t>(pixel * kSample + byte % kSample);
                classOf[block][plane] = (byte / kSample) % 3;
            }
        }
    }
};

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

    // Runs op over a row two 16-byte blocks at a time, then one block, then
    // one sample at a time. Both blocks are read before either is written,
    // so a source that is the destination region itself is read unchanged.
    template <std::size_t kSampleBytes, class Op>
    static void AddLoop(const std::uint8_t* s, std::uint8_t* d, std::size_t n, std::int32_t k, Op op) {
        const std::size_t bytes = n * kSampleBytes;
        std::size_t i = 0;
        for (; i + 32 <= bytes; i += 32) {
            const __m128i r0 = op(LoadU(s + i), LoadU(d + i));
            const __m128i r1 = op(LoadU(s + i + 16), LoadU(d + i + 16));
            StoreU(d + i, r0);
            StoreU(d + i + 16, r1);
        }
        for (; i + 16 <= bytes; i += 16) StoreU(d + i, op(LoadU(s + i), LoadU(d + i)));
        for (; i < bytes; i += kSampleBytes) {
            if constexpr (kSampleBytes == 1) {
                d[i] = static_cast<std::uint8_t>(AddScaledSample(std::uint32_t{s[i]} + d[i], k, 8));
            } else {
                const std::uint32_t sum = std::uint32_t{Load16(s + i)} + Load16(d + i);
                Store16(d + i, static_cast<std::uint16_t>(AddScaledSample(sum, k, 16)));
            }
        }
    }

    // The 8-bit add for factor k (below the emptying factor), with the
    // vector form chosen once per row.
    static void AddRow8u(const std::uint8_t* s, std::uint8_t* d, std::size_t n, std::int32_t k) {
        const __m128i zero = _mm_setzero_si128();
        if (k == 0) {
            AddLoop<1>(s, d, n, k, [](__m128i a, __m128i b) { return _mm_adds_epu8(a, b); });
        } else if (k > 0) {
            // Widen to 16 bits, round half to even, pack back.
            const __m128i cnt = _mm_cvtsi32_si128(k);
            const __m128i bias = _mm_set1_epi16(static_cast<short>((1 << (k - 1)) - 1));
            const __m128i one = _mm_set1_epi16(1);
            auto half = [=](__m128i x, __m128i y) {
                const __m128i sum = _mm_add_epi16(x, y);
                const __m128i odd = _mm_and_si128(_mm_srl_epi16(sum, cnt), one);
                return _mm_srl_epi16(_mm_add_epi16(_mm_add_epi16(sum, bias), odd), cnt);
            };
            AddLoop<1>(s, d, n, k, [=](__m128i a, __m128i b) {
                return _mm_packus_epi16(half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                                        half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)));
            });
        } else if (k > -8) {
            // Saturate the sum first: a sum that reached 255 stays 255 after
            // the shift and the saturating pack.
            const __m128i cnt = _mm_cvtsi32_si128(-k);
            AddLoop<1>(s, d, n, k, [=](__m128i a, __m128i b) {
                const __m128i sum = _mm_adds_epu8(a, b);
                return _mm_packus_epi16(_mm_sll_epi16(_mm_unpacklo_epi8(sum, zero), cnt),
                                        _mm_sll_epi16(_mm_unpackhi_epi8(sum, zero), cnt));
            });
        } else {
            AddLoop<1>(s, d, n, k, [=](__m128i a, __m128i b) {
                return _mm_andnot_si128(_mm_cmpeq_epi8(_mm_or_si128(a, b), zero), _mm_set1_epi8(-1));
            });
        }
    }

    // The 16-bit add for factor k (below the emptying factor).
    static void AddRow16u(const std::uint8_t* s, std::uint8_t* d, std::size_t n, std::int32_t k) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i ones = _mm_set1_epi16(-1);
        if (k == 0) {
            AddLoop<2>(s, d, n, k, [](__m128i a, __m128i b) { return _mm_adds_epu16(a, b); });
        } else if (k > 0) {
            // Widen to 32 bits and round; narrowing with signed saturation is
            // exact after moving 0..65535 to -32768..32767.
            const __m128i cnt = _mm_cvtsi32_si128(k);
            const __m128i bias = _mm_set1_epi32((1 << (k - 1)) - 1);
            const __m128i one = _mm_set1_epi32(1);
            const __m128i offset = _mm_set1_epi32(32768);
            auto half = [=](__m128i x, __m128i y) {
                const __m128i sum = _mm_add_epi32(x, y);
                const __m128i odd = _mm_and_si128(_mm_srl_epi32(sum, cnt), one);
                const __m128i r = _mm_srl_epi32(_mm_add_epi32(_mm_add_epi32(sum, bias), odd), cnt);
                return _mm_sub_epi32(r, offset);
            };
            AddLoop<2>(s, d, n, k, [=](__m128i a, __m128i b) {
                const __m128i packed =
                    _mm_packs_epi32(half(_mm_unpacklo_epi16(a, zero), _mm_unpacklo_epi16(b, zero)),
                                    half(_mm_unpackhi_epi16(a, zero), _mm_unpackhi_epi16(b, zero)));
                return _mm_xor_si128(packed, _mm_set1_epi16(static_cast<short>(0x8000)));
            });
        } else if (k > -16) {
            // A lane with any of its top -k bits set saturates.
            const __m128i up = _mm_cvtsi32_si128(-k);
            const __m128i top = _mm_cvtsi32_si128(16 + k);
            AddLoop<2>(s, d, n, k, [=](__m128i a, __m128i b) {
                const __m128i sum = _mm_adds_epu16(a, b);
                const __m128i saturate = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_srl_epi16(sum, top), zero), ones);
                return _mm_or_si128(_mm_sll_epi16(sum, up), saturate);
            });
        } else {
            AddLoop<2>(s, d, n, k, [=](__m128i a, __m128i b) {
                return _mm_andnot_si128(_mm_cmpeq_epi16(_mm_adds_epu16(a, b), zero), ones);
            });
        }
    }

    template <int C>
    static void InterleaveRow8u(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t w,
                                bool stream) {
        std::size_t x = 0;
        if constexpr (C == 4) {
            for (; x + 16 <= w; x += 16) {
                const __m128i p0 = LoadU(planes[0] + x);
                const __m128i p1 = LoadU(planes[1] + x);
                const __m128i p2 = LoadU(planes[2] + x);
                const __m128i p3 = LoadU(planes[3] + x);
                const __m128i lo01 = _mm_unpacklo_epi8(p0, p1);
                const __m128i hi01 = _mm_unpackhi_epi8(p0, p1);
                const __m128i lo23 = _mm_unpacklo_epi8(p2, p3);
                const __m128i hi23 = _mm_unpackhi_epi8(p2, p3);
                std::uint8_t* out = d + 4 * x;
                StoreBlock(out, _mm_unpacklo_epi16(lo01, lo23), stream);
                StoreBlock(out + 16, _mm_unpackhi_epi16(lo01, lo23), stream);
                StoreBlock(out + 32, _mm_unpacklo_epi16(hi01, hi23), stream);
                StoreBlock(out + 48, _mm_unpackhi_epi16(hi01, hi23), stream);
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
        for (; x < w; ++x) {
            for (int c = 0; c < C; ++c) d[C * x + c] = planes[c][x];
        }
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
        for (; x < w; ++x) {
            for (int c = 0; c < 3; ++c) Store16(d + 6 * x + 2 * c, Load16(planes[c] + 2 * x));
        }
    }

#if defined(__SSSE3__)
    // Interleaves whole groups of 16 bytes per plane with byte shuffles;
    // returns the number of pixels done.
    template <int kSample>
    static std::size_t Interleave3Shuffle(const std::uint8_t* const* planes, std::uint8_t* d,
                                          std::size_t w, bool stream) {
        static constexpr Interleave3Masks<kSample> kMasks;
        constexpr std::size_t kPixels = 16 / kSample;
        const __m128i shuffle[3] = {LoadU(kMasks.shuffle[0].data()), LoadU(kMasks.shuffle[1].data()),
                                    LoadU(kMasks.shuffle[2].data())};
        const __m128i cls[3] = {LoadU(kMasks.cls[0].data()), LoadU(kMasks.cls[1].data()),
                                LoadU(kMasks.cls[2].data())};
        auto group = [&](std::size_t at, __m128i out[3]) {
            const __m128i p0 = _mm_shuffle_epi8(LoadU(planes[0] + kSample * at), shuffle[0]);
            const __m128i p1 = _mm_shuffle_epi8(LoadU(planes[1] + kSample * at), shuffle[1]);
            const __m128i p2 = _mm_shuffle_epi8(LoadU(planes[2] + kSample * at), shuffle[2]);
            for (int b = 0; b < 3; ++b) {
                out[b] = _mm_or_si128(_mm_or_si128(_mm_and_si128(p0, cls[kMasks.classOf[b][0]]),
                                                   _mm_and_si128(p1, cls[kMasks.classOf[b][1]])),
                                      _mm_and_si128(p2, cls[kMasks.classOf[b][2]]));
            }
        };
        std::size_t x = 0;
        if (stream) {
            // Four groups fill three whole 64-byte lines; writing each line
            // completely before the next keeps non-temporal stores combined.
            for (; x + 4 * kPixels <= w; x += 4 * kPixels) {
                __m128i out[4][3];
                for (int g = 0; g < 4; ++g) group(x + g * kPixels, out[g]);
                std::uint8_t* dst = d + 3 * kSample * x;
                for (int g = 0; g < 4; ++g) {
                    for (int b = 0; b < 3; ++b) StoreBlock(dst + 48 * g + 16 * b, out[g][b], true);
                }
            }
        }
        for (; x + kPixels <= w; x += kPixels) {
            __m128i out[3];
            group(x, out);
            for (int b = 0; b < 3; ++b) StoreBlock(d + 3 * kSample * x + 16 * b, out[b], stream);
        }
        return x;
    }
#endif
};

}  // namespace
}  // namespace prim
