#include "childdriver/filters/bayer_split.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CV {

namespace {

// Which samples of a row pair go into the green plane by merging with the
// green of the row above: none (the even row), the even or the odd ones.
enum class Merge { kNone, kEven, kOdd };

constexpr std::uint8_t kRoleRed = 0;
constexpr std::uint8_t kRoleFirstGreen = 1;
constexpr std::uint8_t kRoleSecondGreen = 2;

template <class T>
T HalfSum(T g1, T g2) {
    return static_cast<T>((g1 >> 1) + (g2 >> 1));
}

#if defined(__SSE2__)
struct EvenOdd {
    __m128i even;
    __m128i odd;
};

__m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// 16 pairs of bytes into their even and odd samples.
EvenOdd Deinterleave(const std::uint8_t* row) {
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i a = Load(row);
    const __m128i b = Load(row + 16);
    return {_mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes)),
            _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8))};
}

// 8 pairs of 16-bit samples: flipping the top bit makes every sample a signed
// value, so the signed 32-to-16-bit pack narrows without saturating; the flip
// is undone after it.
EvenOdd Deinterleave(const std::uint16_t* row) {
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i a = _mm_xor_si128(Load(row), flip);
    const __m128i b = _mm_xor_si128(Load(row + 8), flip);
    const __m128i evens = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                          _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    const __m128i odds = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
    return {_mm_xor_si128(evens, flip), _mm_xor_si128(odds, flip)};
}

// (g1 >> 1) + (g2 >> 1) per sample; bytes are shifted as 16-bit lanes and
// lose the bit that crosses into them.
__m128i HalfSumVector(__m128i g1, __m128i g2, const std::uint8_t*) {
    const __m128i low7 = _mm_set1_epi8(0x7F);
    return _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(g1, 1), low7),
                        _mm_and_si128(_mm_srli_epi16(g2, 1), low7));
}
__m128i HalfSumVector(__m128i g1, __m128i g2, const std::uint16_t*) {
    return _mm_add_epi16(_mm_srli_epi16(g1, 1), _mm_srli_epi16(g2, 1));
}
#endif

// Even samples of a row into even, odd samples into odd; with a merge, the
// green among them is merged into the green already there.
template <Merge kMerge, class T>
void SplitRow(const T* row, T* even, T* odd, std::size_t pairs) {
    std::size_t c = 0;
#if defined(__SSE2__)
    constexpr std::size_t kPairs = 16 / sizeof(T);
    for (; c + kPairs <= pairs; c += kPairs) {
        EvenOdd v = Deinterleave(row + 2 * c);
        if constexpr (kMerge == Merge::kEven) v.even = HalfSumVector(Load(even + c), v.even, row);
        if constexpr (kMerge == Merge::kOdd) v.odd = HalfSumVector(Load(odd + c), v.odd, row);
        Store(even + c, v.even);
        Store(odd + c, v.odd);
    }
#endif
    for (; c < pairs; ++c) {
        even[c] = kMerge == Merge::kEven ? HalfSum(even[c], row[2 * c]) : row[2 * c];
        odd[c] = kMerge == Merge::kOdd ? HalfSum(odd[c], row[2 * c + 1]) : row[2 * c + 1];
    }
}

template <class T>
void Split(const T* mosaic, std::uint32_t width, std::uint32_t height, const BayerBlockRoles& roles,
           const std::array<T*, 3>& rgb) {
    // The plane of each role: both greens go to the green plane.
    const auto plane = [&](std::uint8_t role) {
        return role == kRoleRed                                      ? rgb[0]
               : role == kRoleFirstGreen || role == kRoleSecondGreen ? rgb[1]
                                                                     : rgb[2];
    };
    const std::size_t halfWidth = width / 2;
    const bool evenMerges = roles[2] == kRoleSecondGreen;
    for (std::size_t r = 0; r < height / 2; ++r) {
        const T* top = mosaic + 2 * r * width;
        const std::size_t at = r * halfWidth;
        SplitRow<Merge::kNone>(top, plane(roles[0]) + at, plane(roles[1]) + at, halfWidth);
        if (evenMerges) {
            SplitRow<Merge::kEven>(top + width, plane(roles[2]) + at, plane(roles[3]) + at,
                                   halfWidth);
        } else {
            SplitRow<Merge::kOdd>(top + width, plane(roles[2]) + at, plane(roles[3]) + at,
                                  halfWidth);
        }
    }
}

}  // namespace

void SplitMosaicMergingGreens(const std::uint8_t* mosaic, std::uint32_t width, std::uint32_t height,
                              const BayerBlockRoles& roles,
                              const std::array<std::uint8_t*, 3>& rgb) {
    Split(mosaic, width, height, roles, rgb);
}

void SplitMosaicMergingGreens(const std::uint16_t* mosaic, std::uint32_t width,
                              std::uint32_t height, const BayerBlockRoles& roles,
                              const std::array<std::uint16_t*, 3>& rgb) {
    Split(mosaic, width, height, roles, rgb);
}

}  // namespace CV
