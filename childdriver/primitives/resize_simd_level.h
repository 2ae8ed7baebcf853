// Pass implementations of levels 2 to 4: the vector bodies of
// resize_simd_passes.h for the one-sample row passes and the plain blends,
// the single-precision scalar forms for the other layouts.
#pragma once

#include "childdriver/primitives/resize_level.h"
#include "childdriver/primitives/resize_simd_passes.h"

namespace prim::resize::ORVA_LEVEL_NS {
namespace {

// Swaps vector bodies into the scalar pass implementations by name hiding: each type derives from
// a scalar one and redeclares RowC1 and Blend, so every other pass named through it resolves to
// the base. The types hold no state and use no virtual calls. The macro at the end hands them to
// the pass-defining macros, with the 32f linear type left to the including unit.
template <class T>
struct VecLinear;

// Row values keep six extra bits: a flat 255 becomes 16320, which still fits a signed 16-bit lane,
// and Blend shifts it back to 255.
template <>
struct VecLinear<std::uint8_t> : ScalarLinear<std::uint8_t, Single> {
    static void RowC1(const std::uint8_t* s, std::int32_t n, const std::int32_t* c, const std::uint16_t* w,
                      std::uint16_t* o) {
        // Columns must not decrease, since the shuffle path bounds its 16-byte load by the first
        // and last column.
        VecLinearRow8uC1(s, n, c, w, o);
    }
    static void Blend(std::uint8_t* d, std::int32_t m, std::uint16_t w, const std::uint16_t* u,
                      const std::uint16_t* l) {
        VecLinearBlend8u(d, m, w, u, l);
    }
};

template <>
struct VecLinear<std::uint16_t> : ScalarLinear<std::uint16_t, Single> {
    static void RowC1(const std::uint16_t* s, std::int32_t n, const std::int32_t* c, const std::uint16_t* w,
                      std::uint16_t* o) {
        // Each weight pair must sum to 16384, because the sample bias is restored for exactly that
        // sum.
        VecLinearRow16uC1(s, n, c, w, o);
    }
    static void Blend(std::uint16_t* d, std::int32_t m, std::uint16_t w, const std::uint16_t* u,
                      const std::uint16_t* l) {
        VecLinearBlend16u(d, m, w, u, l);
    }
};

template <>
struct VecLinear<float> : ScalarLinear<float, Single> {
    static void RowC1(const float* s, std::int32_t n, const std::int32_t* c, const float* w, float* o) {
        VecLinearRow32fC1(s, n, c, w, o);
    }
    // Weighs both rows, unlike RowC1's (b - a) * f + a; sharing one form would change the
    // rounding.
    static void Blend(float* d, std::int32_t m, float w, const float* u, const float* l) {
        VecLinearBlend32f(d, m, w, u, l);
    }
};

template <class T>
struct VecCubic : SingleCubic<T, false> {
    // Reads columns c - 1 to c + 2. At t = 0 the result is the tap at c.
    static void RowC1(const T* s, std::int32_t n, const std::int32_t* c, const float* t, float* o) {
        VecCubicRowC1<T>(s, n, c, t, o);
    }
    // Splitting a row at a count not divisible by four moves values into the differently rounded
    // tail: of 10 values, the last 2 use it.
    static void Blend(T* d, std::int32_t m, float t, const float* r0, const float* r1, const float* r2,
                      const float* r3) {
        VecCubicBlend<T>(d, m, t, r0, r1, r2, r3);
    }
};

}  // namespace
}  // namespace prim::resize::ORVA_LEVEL_NS

// The linear and cubic passes of a vector level with the given 32f linear
// implementation.
#define PRIM_RESIZE_DEFINE_VECTOR_PASSES(suffix, Linear32fImpl)                 \
    namespace {                                                                 \
    using VecLinear8u = prim::resize::ORVA_LEVEL_NS::VecLinear<std::uint8_t>;   \
    using VecLinear16u = prim::resize::ORVA_LEVEL_NS::VecLinear<std::uint16_t>; \
    using VecCubic8u = prim::resize::ORVA_LEVEL_NS::VecCubic<std::uint8_t>;     \
    using VecCubic16u = prim::resize::ORVA_LEVEL_NS::VecCubic<std::uint16_t>;   \
    using VecCubic32f = prim::resize::ORVA_LEVEL_NS::VecCubic<float>;           \
    }                                                                           \
    PRIM_RESIZE_DEFINE_LINEAR_PASSES(8u, std::uint8_t, suffix, VecLinear8u)     \
    PRIM_RESIZE_DEFINE_LINEAR_PASSES(16u, std::uint16_t, suffix, VecLinear16u)  \
    PRIM_RESIZE_DEFINE_LINEAR_PASSES(32f, float, suffix, Linear32fImpl)         \
    PRIM_RESIZE_DEFINE_CUBIC_PASSES(8u, std::uint8_t, suffix, VecCubic8u)       \
    PRIM_RESIZE_DEFINE_CUBIC_PASSES(16u, std::uint16_t, suffix, VecCubic16u)    \
    PRIM_RESIZE_DEFINE_CUBIC_PASSES(32f, float, suffix, VecCubic32f)
