#include "childdriver/filters/bayer_split.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CV {

namespace {

// Even samples of a row into even, odd samples into odd (pairs of them);
// returns how many pairs the vector loop took, the rest is left to the caller.
#if defined(__SSE2__)
std::size_t SplitRowVector(const std::uint8_t* row, std::uint8_t* even, std::uint8_t* odd, std::size_t pairs) {
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    std::size_t c = 0;
    for (; c + 16 <= pairs; c += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * c));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * c + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(even + c),
                         _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + c),
                         _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
    }
    return c;
}

// 16-bit samples: flipping the top bit makes every sample a signed value, so
// the signed 32-to-16-bit pack narrows without saturating; the flip is undone
// after it.
std::size_t SplitRowVector(const std::uint16_t* row, std::uint16_t* even, std::uint16_t* odd, std::size_t pairs) {
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    std::size_t c = 0;
    for (; c + 8 <= pairs; c += 8) {
        const __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * c)), flip);
        const __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * c + 8)), flip);
        const __m128i evens = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                              _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
        const __m128i odds = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(even + c), _mm_xor_si128(evens, flip));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + c), _mm_xor_si128(odds, flip));
    }
    return c;
}
#else
template <class T>
std::size_t SplitRowVector(const T*, T*, T*, std::size_t) {
    return 0;
}
#endif

template <class T>
void SplitRow(const T* row, T* even, T* odd, std::size_t pairs) {
    for (std::size_t c = SplitRowVector(row, even, odd, pairs); c < pairs; ++c) {
        even[c] = row[2 * c];
        odd[c] = row[2 * c + 1];
    }
}

template <class T>
void Split(const T* mosaic, std::uint32_t width, std::uint32_t height, const std::array<T*, 4>& byPosition) {
    const std::size_t halfWidth = width / 2;
    for (std::size_t r = 0; r < height / 2; ++r) {
        const T* top = mosaic + 2 * r * width;
        const std::size_t at = r * halfWidth;
        SplitRow(top, byPosition[0] + at, byPosition[1] + at, halfWidth);
        SplitRow(top + width, byPosition[2] + at, byPosition[3] + at, halfWidth);
    }
}

}  // namespace

void SplitMosaic(const std::uint8_t* mosaic, std::uint32_t width, std::uint32_t height,
                 const std::array<std::uint8_t*, 4>& byPosition) {
    Split(mosaic, width, height, byPosition);
}

void SplitMosaic(const std::uint16_t* mosaic, std::uint32_t width, std::uint32_t height,
                 const std::array<std::uint16_t*, 4>& byPosition) {
    Split(mosaic, width, height, byPosition);
}

}  // namespace CV
