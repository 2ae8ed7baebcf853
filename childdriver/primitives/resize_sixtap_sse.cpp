// Six-tap resize, level 1 (SSE): weights, filters and combinations in single
// precision, one sample at a time, except the vertical combination into 32f
// samples, which runs eight samples per step.
#include <xmmintrin.h>

#include <cstdint>

#include "childdriver/primitives/resize_sixtap.h"

namespace prim::resize::ORVA_LEVEL_NS {
namespace {

bool Overlaps(const float* d, std::int32_t n, const float* p, std::int32_t pn) {
    const auto a = reinterpret_cast<std::uintptr_t>(d);
    const auto b = reinterpret_cast<std::uintptr_t>(p);
    return a < b + sizeof(float) * static_cast<std::uintptr_t>(pn) &&
           b < a + sizeof(float) * static_cast<std::uintptr_t>(n);
}

// The plain 32f combination: each sample the single-precision sum of the six
// products in buffer order; blocks of eight between an aligned start and a
// tail of single samples when the destination allows it.
void Combine32f(float* d, std::int32_t n, const float* w, const float* const* b) {
    using Single = SixTapScalarCombine<float>;
    if (n <= 0) return;
    bool scalar = n <= 10 || reinterpret_cast<std::uintptr_t>(d) % 4 != 0 || Overlaps(d, n, w, 6);
    for (int j = 0; j < 6 && !scalar; ++j) scalar = Overlaps(d, n, b[j], n);
    if (scalar) {
        for (std::int32_t i = 0; i < n; ++i) d[i] = Single::Sum(i, w, b);
        return;
    }
    const auto misalign = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(d) % 16);
    const std::int32_t head = misalign == 0 ? 0 : (16 - misalign) / 4;
    std::int32_t i = 0;
    for (; i < head; ++i) d[i] = Single::Sum(i, w, b);
    __m128 wv[6];
    for (int j = 0; j < 6; ++j) wv[j] = _mm_set1_ps(w[j]);
    for (; i + 8 <= n; i += 8) {
        for (int j = 0; j < 6; ++j) {
            _mm_prefetch(reinterpret_cast<const char*>(b[j] + i) + 64, _MM_HINT_NTA);
        }
        __m128 lo = _mm_mul_ps(_mm_loadu_ps(b[0] + i), wv[0]);
        __m128 hi = _mm_mul_ps(_mm_loadu_ps(b[0] + i + 4), wv[0]);
        for (int j = 1; j < 6; ++j) {
            lo = _mm_add_ps(lo, _mm_mul_ps(_mm_loadu_ps(b[j] + i), wv[j]));
            hi = _mm_add_ps(hi, _mm_mul_ps(_mm_loadu_ps(b[j] + i + 4), wv[j]));
        }
        _mm_store_ps(d + i, lo);
        _mm_store_ps(d + i + 4, hi);
    }
    for (; i < n; ++i) d[i] = Single::Sum(i, w, b);
}

template <class T>
struct SingleRows : SixTapScalarLevel<float, T> {
    template <bool kAlpha>
    static void Combine(T* d, std::int32_t n, const float* w, const float* b0, const float* b1,
                        const float* b2, const float* b3, const float* b4, const float* b5) {
        if constexpr (sizeof(T) == 4 && !kAlpha) {
            const float* const b[6] = {b0, b1, b2, b3, b4, b5};
            Combine32f(d, n, w, b);
        } else {
            SixTapScalarLevel<float, T>::template Combine<kAlpha>(d, n, w, b0, b1, b2, b3, b4, b5);
        }
    }
};

}  // namespace
}  // namespace prim::resize::ORVA_LEVEL_NS

namespace {
template <class T>
using SingleRows = prim::resize::ORVA_LEVEL_NS::SingleRows<T>;
}  // namespace

void prim_resize_sixtap_weights_sse(const float* v, std::int32_t n, float* w) {
    prim::resize::ORVA_LEVEL_NS::SixTapWeightsSingle(v, n, w);
}
void prim_resize_sixtap_core_weights_sse(const float* v, std::int32_t n, float* w) {
    prim_resize_sixtap_weights_sse(v, n, w);
}

PRIM_RESIZE_DEFINE_SIXTAP_LEVEL(_sse, SingleRows)
