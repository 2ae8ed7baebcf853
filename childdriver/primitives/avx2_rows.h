// Row kernels of the AVX2 column: level 4 on a processor with AVX2. The add
// and the planar-to-interleaved copies work on 32-byte registers; everything
// else is the level-4 code (SimdRows<4>), which these rows inherit.
//
// Included only by level_avx2.cpp, compiled for AVX2; everything is in the
// AVX2 column's own namespace (level_ns.h) with internal linkage, so none of
// it is merged into another level's code.
#pragma once

#if !defined(__AVX2__)
#error "avx2_rows.h needs a translation unit compiled for AVX2"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "childdriver/primitives/add_vector_ops.h"
#include "childdriver/primitives/level_ns.h"
#include "childdriver/primitives/simd_rows.h"
#include "childdriver/primitives/simd_vec.h"

namespace prim::ORVA_LEVEL_NS {
namespace {

struct Avx2Rows : SimdRows<4> {
    using Base = SimdRows<4>;
    static constexpr std::size_t kVector = 32;
    // The add works on groups of this many vectors, all read before any is
    // written, so a source that is the destination region itself is read
    // unchanged.
    static constexpr std::size_t kAddGroup = 4;
    // Streaming interleaves fetch the planes this many bytes ahead: with the
    // destination going around the cache, the planes' own lines arrive late
    // otherwise.
    static constexpr std::size_t kPlanePrefetchAhead = 2048;

    // Asks for the plane bytes kPlanePrefetchAhead after `at` when streaming.
    template <bool kStream, int C>
    static void PrefetchPlanes(const std::uint8_t* const* planes, std::size_t at) {
        if constexpr (kStream) {
            for (int c = 0; c < C; ++c) {
                _mm_prefetch(reinterpret_cast<const char*>(planes[c] + at + kPlanePrefetchAhead), _MM_HINT_T0);
            }
        }
    }

    static __m256i Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

    // One 32-byte store: non-temporal, aligned or unaligned.
    template <bool kAligned, bool kStream>
    static void Put(std::uint8_t* p, __m256i v) {
        static_assert(kAligned || !kStream, "non-temporal stores need aligned addresses");
        if constexpr (kStream) {
            _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
        } else if constexpr (kAligned) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
        }
    }

    static void AddRow8u(const std::uint8_t* s, std::uint8_t* d, std::size_t n, std::int32_t k) {
        WithAddOp8u<Vec256>(k, [&](auto op) { AddLoop<1>(s, d, n, k, op); });
    }

    static void AddRow16u(const std::uint8_t* s, std::uint8_t* d, std::size_t n, std::int32_t k) {
        WithAddOp16u<Vec256>(k, [&](auto op) { AddLoop<2>(s, d, n, k, op); });
    }

    // Samples one at a time until the destination is 32-byte aligned (when a
    // whole number of samples gets it there), then groups of vectors, single
    // vectors, and the last samples one at a time.
    template <std::size_t kSampleBytes, class Op>
    static void AddLoop(const std::uint8_t* s, std::uint8_t* d, std::size_t n, std::int32_t k, Op op) {
        const std::size_t bytes = n * kSampleBytes;
        const std::size_t head = BytesToAlign(d, kVector);
        std::size_t i = 0;
        if (bytes >= head + kAddGroup * kVector && head % kSampleBytes == 0) {
            AddSamples<kSampleBytes>(s, d, 0, head, k);
            i = AddVectors<true>(s, d, head, bytes, op);
        } else {
            i = AddVectors<false>(s, d, 0, bytes, op);
        }
        AddSamples<kSampleBytes>(s, d, i, bytes, k);
    }

    // The vector part of AddLoop from byte i; returns where it ends.
    template <bool kAligned, class Op>
    static std::size_t AddVectors(const std::uint8_t* s, std::uint8_t* d, std::size_t i, std::size_t bytes, Op op) {
        for (; i + kAddGroup * kVector <= bytes; i += kAddGroup * kVector) {
            const __m256i r0 = op(Load(s + i), Load(d + i));
            const __m256i r1 = op(Load(s + i + kVector), Load(d + i + kVector));
            const __m256i r2 = op(Load(s + i + 2 * kVector), Load(d + i + 2 * kVector));
            const __m256i r3 = op(Load(s + i + 3 * kVector), Load(d + i + 3 * kVector));
            Put<kAligned, false>(d + i, r0);
            Put<kAligned, false>(d + i + kVector, r1);
            Put<kAligned, false>(d + i + 2 * kVector, r2);
            Put<kAligned, false>(d + i + 3 * kVector, r3);
        }
        for (; i + kVector <= bytes; i += kVector) Put<kAligned, false>(d + i, op(Load(s + i), Load(d + i)));
        return i;
    }

    // Interleaves a row: single pixels until the destination is 32-byte
    // aligned where a pixel boundary allows it, 32-byte groups, then the
    // level-4 16-byte groups and single pixels for what is left.
    template <int C>
    static void InterleaveRow8u(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t w, bool stream) {
        std::size_t x = InterleaveHead(planes, d, w, C, 1, kVector);
        const bool aligned = IsAligned(d + C * x, kVector);
        if constexpr (C == 4) {
            if (aligned && stream) {
                x = Interleave4Vectors<true, true>(planes, d, x, w);
            } else if (aligned) {
                x = Interleave4Vectors<true, false>(planes, d, x, w);
            } else {
                x = Interleave4Vectors<false, false>(planes, d, x, w);
            }
            x = Base::Interleave4Blocks<false, false>(planes, d, x, w);
        } else {
            x = Interleave3<1>(planes, d, x, w, aligned, stream);
        }
        InterleavePixels(planes, d, x, w, C, 1);
    }

    static void InterleaveRow16uP3(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t w, bool stream) {
        std::size_t x = InterleaveHead(planes, d, w, 3, 2, kVector);
        if (!IsAligned(d + 6 * x, kVector)) {
            x = Interleave3Words<false, false>(planes, d, x, w);
        } else if (stream) {
            x = Interleave3Words<true, true>(planes, d, x, w);
        } else {
            x = Interleave3Words<true, false>(planes, d, x, w);
        }
        x = Base::Interleave3Groups<2, false, false>(planes, d, x, w);
        InterleavePixels(planes, d, x, w, 3, 2);
    }

    // Three planes of 16-bit samples, 16 pixels (96 output bytes) at a time
    // from pixel x; returns the first pixel not written.
    //
    // Each 128-bit lane of the planes holds 8 pixels, which make 24 output
    // words: three 8-word blocks. Output word j of a lane comes from plane
    // j % 3, pixel j / 3, and lands in slot j % 8 of its block. Pixel p of
    // plane c takes slot (3p + c) % 8, and these slots differ for the 8
    // pixels, so one word shuffle per plane puts every sample in its slot;
    // each block then picks, slot by slot, the plane that owns it (word
    // blends). The low lanes give blocks 0-2 and the high lanes blocks 3-5;
    // two lane permutes and a dword blend order them as 0-1, 2-3, 4-5.
    template <bool kAligned, bool kStream>
    static std::size_t Interleave3Words(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t x,
                                        std::size_t w) {
        const __m256i slotA = _mm256_broadcastsi128_si256(LoadU(kWordSlots.bytes[0]));
        const __m256i slotB = _mm256_broadcastsi128_si256(LoadU(kWordSlots.bytes[1]));
        const __m256i slotC = _mm256_broadcastsi128_si256(LoadU(kWordSlots.bytes[2]));
        for (; x + 16 <= w; x += 16) {
            PrefetchPlanes<kStream, 3>(planes, 2 * x);
            const __m256i a = _mm256_shuffle_epi8(Load(planes[0] + 2 * x), slotA);
            const __m256i b = _mm256_shuffle_epi8(Load(planes[1] + 2 * x), slotB);
            const __m256i c = _mm256_shuffle_epi8(Load(planes[2] + 2 * x), slotC);
            // Blocks k (low lane) and k + 3 (high lane).
            const __m256i k0 = Block<0>(a, b, c);
            const __m256i k1 = Block<1>(a, b, c);
            const __m256i k2 = Block<2>(a, b, c);
            std::uint8_t* out = d + 6 * x;
            Put<kAligned, kStream>(out, _mm256_permute2x128_si256(k0, k1, 0x20));
            Put<kAligned, kStream>(out + 32, _mm256_blend_epi32(k2, k0, 0xF0));
            Put<kAligned, kStream>(out + 64, _mm256_permute2x128_si256(k1, k2, 0x31));
        }
        return x;
    }

    // Block `kBlock` (0 to 2) of each lane from the shuffled planes.
    template <int kBlock>
    static __m256i Block(__m256i a, __m256i b, __m256i c) {
        constexpr int kFromB = BlockWords(kBlock, 1);
        constexpr int kFromC = BlockWords(kBlock, 2);
        return _mm256_blend_epi16(_mm256_blend_epi16(a, b, kFromB), c, kFromC);
    }

    // The word-blend immediate of block `block` (0 to 2 within a lane) that
    // selects the slots owned by `plane`.
    static constexpr int BlockWords(int block, int plane) {
        int bits = 0;
        for (int slot = 0; slot < 8; ++slot) {
            if ((8 * block + slot) % 3 == plane) bits |= 1 << slot;
        }
        return bits;
    }

    // [plane][byte]: the byte shuffle that moves pixel p of a lane of 16-bit
    // samples to word slot (3p + plane) % 8.
    struct WordSlots {
        std::uint8_t bytes[3][16];
    };
    static constexpr WordSlots kWordSlots = [] {
        WordSlots slots{};
        for (int plane = 0; plane < 3; ++plane) {
            for (int pixel = 0; pixel < 8; ++pixel) {
                const int slot = (3 * pixel + plane) % 8;
                slots.bytes[plane][2 * slot] = static_cast<std::uint8_t>(2 * pixel);
                slots.bytes[plane][2 * slot + 1] = static_cast<std::uint8_t>(2 * pixel + 1);
            }
        }
        return slots;
    }();

    // Four planes, 32 pixels (128 bytes) at a time from pixel x. The in-lane
    // unpacks leave pixels 0-3 and 16-19 in one register, 4-7 and 20-23 in
    // the next, and so on; the lane permutes put them back in order.
    template <bool kAligned, bool kStream>
    static std::size_t Interleave4Vectors(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t x,
                                          std::size_t w) {
        for (; x + 32 <= w; x += 32) {
            PrefetchPlanes<kStream, 4>(planes, x);
            const __m256i a = Load(planes[0] + x);
            const __m256i b = Load(planes[1] + x);
            const __m256i c = Load(planes[2] + x);
            const __m256i e = Load(planes[3] + x);
            const __m256i lo01 = _mm256_unpacklo_epi8(a, b);
            const __m256i hi01 = _mm256_unpackhi_epi8(a, b);
            const __m256i lo23 = _mm256_unpacklo_epi8(c, e);
            const __m256i hi23 = _mm256_unpackhi_epi8(c, e);
            const __m256i q0 = _mm256_unpacklo_epi16(lo01, lo23);
            const __m256i q1 = _mm256_unpackhi_epi16(lo01, lo23);
            const __m256i q2 = _mm256_unpacklo_epi16(hi01, hi23);
            const __m256i q3 = _mm256_unpackhi_epi16(hi01, hi23);
            std::uint8_t* out = d + 4 * x;
            Put<kAligned, kStream>(out, _mm256_permute2x128_si256(q0, q1, 0x20));
            Put<kAligned, kStream>(out + 32, _mm256_permute2x128_si256(q2, q3, 0x20));
            Put<kAligned, kStream>(out + 64, _mm256_permute2x128_si256(q0, q1, 0x31));
            Put<kAligned, kStream>(out + 96, _mm256_permute2x128_si256(q2, q3, 0x31));
        }
        return x;
    }

    // Three planes from pixel x: 32-byte groups, then the level-4 16-byte
    // groups; returns the first pixel not written.
    template <int kSample>
    static std::size_t Interleave3(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t x, std::size_t w,
                                   bool aligned, bool stream) {
        if (aligned && stream) {
            x = Interleave3Vectors<kSample, true, true>(planes, d, x, w);
        } else if (aligned) {
            x = Interleave3Vectors<kSample, true, false>(planes, d, x, w);
        } else {
            x = Interleave3Vectors<kSample, false, false>(planes, d, x, w);
        }
        return Base::Interleave3Groups<kSample, false, false>(planes, d, x, w);
    }

    // 32 bytes of each plane make 96 output bytes, six 16-byte blocks: blocks
    // 0 to 2 come from the first 16 bytes of the planes, blocks 3 to 5 from
    // the second, each through the byte-shuffle masks of the level-4 kernel.
    // The shuffle works within 128-bit lanes, so each output register
    // shuffles planes whose lanes hold the 16 bytes its two blocks need:
    // (0, 1) from the first 16 bytes in both lanes, (2, 3) from the plane as
    // loaded, (4, 5) from the second 16 bytes in both lanes.
    template <int kSample, bool kAligned, bool kStream>
    static std::size_t Interleave3Vectors(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t x,
                                          std::size_t w) {
        static constexpr Interleave3Masks<kSample> kMasks;
        constexpr std::size_t kPixels = 32 / kSample;
        auto masks = [](int lowBlock, int highBlock, int plane) {
            return _mm256_setr_m128i(LoadU(kMasks.place[lowBlock][plane]),
                                     LoadU(kMasks.place[highBlock][plane]));
        };
        __m256i place[3][3];  // [output register][plane]
        for (int c = 0; c < 3; ++c) {
            place[0][c] = masks(0, 1, c);
            place[1][c] = masks(2, 0, c);
            place[2][c] = masks(1, 2, c);
        }
        auto merge = [&](const __m256i* v, int reg) {
            return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v[0], place[reg][0]),
                                                   _mm256_shuffle_epi8(v[1], place[reg][1])),
                                   _mm256_shuffle_epi8(v[2], place[reg][2]));
        };
        for (; x + kPixels <= w; x += kPixels) {
            PrefetchPlanes<kStream, 3>(planes, kSample * x);
            __m256i first[3];
            __m256i whole[3];
            __m256i second[3];
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t* p = planes[c] + kSample * x;
                first[c] = _mm256_broadcastsi128_si256(LoadU(p));
                whole[c] = Load(p);
                second[c] = _mm256_broadcastsi128_si256(LoadU(p + 16));
            }
            std::uint8_t* out = d + 3 * kSample * x;
            Put<kAligned, kStream>(out, merge(first, 0));
            Put<kAligned, kStream>(out + 32, merge(whole, 1));
            Put<kAligned, kStream>(out + 64, merge(second, 2));
        }
        return x;
    }
};

}  // namespace
}  // namespace prim::ORVA_LEVEL_NS
