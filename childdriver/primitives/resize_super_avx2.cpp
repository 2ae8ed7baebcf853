// Super-sampling reduction, the AVX2 column of level 4: one-channel 8-bit and
// 16-bit reductions by exactly 2 x 2 (whole ratios 2, scale 0.25). Each
// destination sample is (sum of its four samples + 2) >> 2, which is what
// level 4 computes there: its 32-bit sum times 0.25 plus 0.5 is exact in
// double precision, and the truncation of that is this shift. The sums are
// formed in registers, so this path needs no work buffer. Every other request
// runs level 4's kernels.
#include <immintrin.h>

#include <cstdint>

#include "childdriver/primitives/level_ns.h"
#include "childdriver/primitives/resize_super.h"

namespace prim::resize::ORVA_LEVEL_NS {
namespace {

template <class T>
const T* Row(const T* src, std::int32_t step, std::int64_t row) {
    return reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(src) + row * step);
}

template <class T>
T* Row(T* dst, std::int32_t step, std::int64_t row) {
    return reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(dst) + row * step);
}

template <class T>
T Quarter(const T* a, const T* b, std::int64_t n) {
    const std::uint32_t sum = std::uint32_t{a[2 * n]} + a[2 * n + 1] + b[2 * n] + b[2 * n + 1];
    return static_cast<T>((sum + 2) >> 2);
}

// 32 destination samples a step: pair sums of each row by a multiply-add with
// ones (16-bit, at most 510), the two rows added, rounded, packed.
void HalveRow8u(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* d, std::int32_t width) {
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i two = _mm256_set1_epi16(2);
    std::int64_t n = 0;
    for (; n + 32 <= width; n += 32) {
        const auto* pa = reinterpret_cast<const __m256i*>(a + 2 * n);
        const auto* pb = reinterpret_cast<const __m256i*>(b + 2 * n);
        const __m256i s0 = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_loadu_si256(pa), ones),
                                            _mm256_maddubs_epi16(_mm256_loadu_si256(pb), ones));
        const __m256i s1 = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_loadu_si256(pa + 1), ones),
                                            _mm256_maddubs_epi16(_mm256_loadu_si256(pb + 1), ones));
        const __m256i q0 = _mm256_srli_epi16(_mm256_add_epi16(s0, two), 2);
        const __m256i q1 = _mm256_srli_epi16(_mm256_add_epi16(s1, two), 2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + n),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(q0, q1), 0xD8));
    }
    for (; n < width; ++n) d[n] = Quarter(a, b, n);
}

// 8 destination samples a step: the rows added in 32 bits, neighbours added
// pairwise, rounded, packed.
void HalveRow16u(const std::uint16_t* a, const std::uint16_t* b, std::uint16_t* d,
                 std::int32_t width) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i two = _mm256_set1_epi32(2);
    std::int64_t n = 0;
    for (; n + 8 <= width; n += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 2 * n));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2 * n));
        const __m256i lo =
            _mm256_add_epi32(_mm256_unpacklo_epi16(va, zero), _mm256_unpacklo_epi16(vb, zero));
        const __m256i hi =
            _mm256_add_epi32(_mm256_unpackhi_epi16(va, zero), _mm256_unpackhi_epi16(vb, zero));
        const __m256i q = _mm256_srli_epi32(_mm256_add_epi32(_mm256_hadd_epi32(lo, hi), two), 2);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(q, q), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n), _mm256_castsi256_si128(packed));
    }
    for (; n < width; ++n) d[n] = Quarter(a, b, n);
}

// The reduction by rows of `halve` when it is exactly 2 x 2 within the
// region, else level 4's kernel.
template <auto halve, auto fallback, class T>
PrimStatus Halve(const T* src, T* dst, std::int32_t srcStep, std::int32_t dstStep,
                 std::int32_t widthUsed, std::int32_t dstWidth, std::int32_t dstHeight,
                 double xRatio, double yRatio, double scale, PrimSuperFractionClass fc,
                 std::int32_t heightUsed) {
    if (fc != PRIM_SUPER_WHOLE || xRatio != 2.0 || yRatio != 2.0 || scale != 0.25 ||
        std::int64_t{dstWidth} * 2 > widthUsed || std::int64_t{dstHeight} * 2 > heightUsed) {
        return fallback(src, dst, srcStep, dstStep, widthUsed, dstWidth, dstHeight, xRatio, yRatio,
                        scale, fc, heightUsed);
    }
    for (std::int32_t y = 0; y < dstHeight; ++y) {
        halve(Row(src, srcStep, 2 * y), Row(src, srcStep, 2 * y + 1), Row(dst, dstStep, y),
              dstWidth);
    }
    return PRIM_OK;
}

}  // namespace
}  // namespace prim::resize::ORVA_LEVEL_NS

PrimStatus prim_resize_super_8u_c1_avx2(const std::uint8_t* src, std::uint8_t* dst,
                                        std::int32_t srcStep, std::int32_t dstStep,
                                        std::int32_t widthUsed, std::int32_t dstWidth,
                                        std::int32_t dstHeight, double xRatio, double yRatio,
                                        double scale, PrimSuperFractionClass fc,
                                        std::int32_t heightUsed) {
    return prim::resize::ORVA_LEVEL_NS::Halve<prim::resize::ORVA_LEVEL_NS::HalveRow8u,
                                              prim_resize_super_8u_c1_ssse3>(
        src, dst, srcStep, dstStep, widthUsed, dstWidth, dstHeight, xRatio, yRatio, scale, fc,
        heightUsed);
}

PrimStatus prim_resize_super_16u_c1_avx2(const std::uint16_t* src, std::uint16_t* dst,
                                         std::int32_t srcStep, std::int32_t dstStep,
                                         std::int32_t widthUsed, std::int32_t dstWidth,
                                         std::int32_t dstHeight, double xRatio, double yRatio,
                                         double scale, PrimSuperFractionClass fc,
                                         std::int32_t heightUsed) {
    return prim::resize::ORVA_LEVEL_NS::Halve<prim::resize::ORVA_LEVEL_NS::HalveRow16u,
                                              prim_resize_super_16u_c1_ssse3>(
        src, dst, srcStep, dstStep, widthUsed, dstWidth, dstHeight, xRatio, yRatio, scale, fc,
        heightUsed);
}

const PrimSuperKernelTable prim_super_kernels_avx2 = {
    {prim_resize_super_8u_c1_avx2, prim_resize_super_8u_cn_ssse3, prim_resize_super_8u_c4_ssse3},
    {prim_resize_super_16u_c1_avx2, prim_resize_super_16u_cn_ssse3, prim_resize_super_16u_c4_ssse3},
    {prim_resize_super_32f_c1_ssse3, prim_resize_super_32f_cn_ssse3,
     prim_resize_super_32f_c4_ssse3}};
