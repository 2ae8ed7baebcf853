// Row kernels of levels 0 and 1 in plain C++.
//
// Level 0 works one sample at a time and is the reference every other level
// is tested against. Level 1 gives the same bytes working on 64-bit words
// where that is natural (fills, copies, shifts); it does not stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "childdriver/primitives/add_formula.h"
#include "childdriver/primitives/level_ns.h"
#include "childdriver/primitives/prim_row.h"

namespace prim::ORVA_LEVEL_NS {
namespace {

// Writes identity and constant stretches of a lookup table one entry at a time.
struct ScalarLutFill {
    template <class T>
    static void Identity(T* t, std::int32_t from, std::int32_t to) {
        for (std::int32_t s = from; s < to; ++s) t[s] = static_cast<T>(s);
    }
    template <class T>
    static void Constant(T* t, std::int32_t from, std::int32_t to, T v) {
        for (std::int32_t s = from; s < to; ++s) t[s] = v;
    }
};

// b0 at even offsets from the run start, b1 at odd ones.
constexpr std::uint64_t PatternWord(std::uint8_t b0, std::uint8_t b1) {
    return 0x0001000100010001ULL * (std::uint64_t{b0} | (std::uint64_t{b1} << 8));
}

template <int kLevelNumber>
struct ScalarRows {
    static constexpr int kLevel = kLevelNumber;
    static constexpr bool kWords = kLevelNumber >= 1;
    using LutFill = ScalarLutFill;

    static void Fence() {}

    static void FillRun(std::uint8_t* p, std::size_t n, std::uint8_t b0, std::uint8_t b1, bool) {
        std::size_t i = 0;
        if constexpr (kWords) {
            for (; i < n && !IsAligned(p + i, 8); ++i) p[i] = (i & 1) ? b1 : b0;
            const std::uint64_t word = (i & 1) ? PatternWord(b1, b0) : PatternWord(b0, b1);
            for (; i + 8 <= n; i += 8) Store64(p + i, word);
        }
        for (; i < n; ++i) p[i] = (i & 1) ? b1 : b0;
    }

    static void CopyRun(const std::uint8_t* s, std::uint8_t* d, std::size_t n, bool) {
        std::size_t i = 0;
        if constexpr (kWords) {
            for (; i + 8 <= n; i += 8) Store64(d + i, Load64(s + i));
        }
        for (; i < n; ++i) d[i] = s[i];
    }

    static void ShiftRow8u(const std::uint8_t* s, std::uint8_t* d, std::size_t n, unsigned count) {
        std::size_t i = 0;
        if constexpr (kWords) {
            // Bits shifted down from the byte above are cleared by the mask.
            const std::uint64_t mask = 0x0101010101010101ULL * (0xFFU >> count);
            for (; i + 8 <= n; i += 8) Store64(d + i, (Load64(s + i) >> count) & mask);
        }
        for (; i < n; ++i) d[i] = static_cast<std::uint8_t>(s[i] >> count);
    }

    static void ShiftRow16u(const std::uint8_t* s, std::uint8_t* d, std::size_t n, unsigned count) {
        std::size_t i = 0;
        if constexpr (kWords) {
            const std::uint64_t mask = 0x0001000100010001ULL * (0xFFFFU >> count);
            for (; i + 4 <= n; i += 4) Store64(d + 2 * i, (Load64(s + 2 * i) >> count) & mask);
        }
        for (; i < n; ++i) Store16(d + 2 * i, static_cast<std::uint16_t>(Load16(s + 2 * i) >> count));
    }

    static void AddRow8u(const std::uint8_t* s, std::uint8_t* d, std::size_t n, std::int32_t k) {
        for (std::size_t i = 0; i < n; ++i) {
            d[i] = static_cast<std::uint8_t>(AddScaledSample(std::uint32_t{s[i]} + d[i], k, 8));
        }
    }

    static void AddRow16u(const std::uint8_t* s, std::uint8_t* d, std::size_t n, std::int32_t k) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t sum = std::uint32_t{Load16(s + 2 * i)} + Load16(d + 2 * i);
            Store16(d + 2 * i, static_cast<std::uint16_t>(AddScaledSample(sum, k, 16)));
        }
    }

    template <int C>
    static void InterleaveRow8u(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t w, bool) {
        for (std::size_t x = 0; x < w; ++x) {
            for (int c = 0; c < C; ++c) d[C * x + c] = planes[c][x];
        }
    }

    static void InterleaveRow16uP3(const std::uint8_t* const* planes, std::uint8_t* d, std::size_t w,
                                   bool) {
        std::size_t x = 0;
        if constexpr (kWords) {
            // Four pixels (24 bytes) as three 64-bit words.
            for (; x + 4 <= w; x += 4) {
                std::uint64_t words[3] = {0, 0, 0};
                for (unsigned j = 0; j < 12; ++j) {
                    const std::uint64_t v = Load16(planes[j % 3] + 2 * (x + j / 3));
                    words[j / 4] |= v << (16 * (j % 4));
                }
                for (unsigned w64 = 0; w64 < 3; ++w64) Store64(d + 6 * x + 8 * w64, words[w64]);
            }
        }
        for (; x < w; ++x) {
            for (int c = 0; c < 3; ++c) Store16(d + 6 * x + 2 * c, Load16(planes[c] + 2 * x));
        }
    }
};

}  // namespace
}  // namespace prim::ORVA_LEVEL_NS
