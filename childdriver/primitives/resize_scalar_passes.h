// Row passes and column blends of the linear and cubic resize, one sample at a
// time, in the arithmetic each level uses:
//  - linear 8u/16u: exact integer forms, the same at every level;
//  - linear 32f: Extended (double, rounded once to float) or Single;
//  - cubic: Extended (level 0: double, the blend's third coefficient rounded
//    to float once per row) or Single (levels 1 to 4), whose four-wide body
//    uses the constant 0.333333313 for 1/3 and converts with 0.500000119 in
//    single precision, while the scalar tail divides by 3 and converts with
//    0.5000001 in double.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "childdriver/primitives/level_ns.h"

namespace prim::resize::ORVA_LEVEL_NS {

inline constexpr std::uint32_t kOne = 16384;  // 1.0 in Q14
inline constexpr float kThirdBody = 0.333333313f;
inline constexpr float kHalfBody = 0.500000119f;
inline constexpr double kHalfTail = 0.5000001;

template <class T>
inline constexpr bool kIsFloat = sizeof(T) == 4;

template <class T>
inline constexpr double kMaxSample = sizeof(T) == 1 ? 255.0 : 65535.0;

// ---- linear, integer forms ----

template <class T>
inline std::uint16_t LinearTap(std::uint32_t a, std::uint32_t b, std::uint32_t w0, std::uint32_t w1) {
    if constexpr (sizeof(T) == 1) {
        return static_cast<std::uint16_t>((a * w0 + b * w1 + 128) >> 8);
    } else {
        return static_cast<std::uint16_t>((a * w0 + b * w1 + 8192) >> 14);
    }
}

template <class T>
inline T LinearMix(std::uint32_t upper, std::uint32_t lower, std::uint32_t w) {
    if constexpr (sizeof(T) == 1) {
        return static_cast<T>((upper * (kOne - w) + lower * w + 524288) >> 20);
    } else {
        return static_cast<T>((upper * (kOne - w) + lower * w + 8192) >> 14);
    }
}

// ---- linear, float forms ----

struct Extended {};
struct Single {};

template <class P>
inline float LinearTapF(float a, float b, float f) {
    if constexpr (std::is_same_v<P, Extended>) {
        const double da = a;
        return static_cast<float>(da + (static_cast<double>(b) - da) * f);
    } else {
        return (b - a) * f + a;
    }
}

template <class P>
inline float LinearMixF(float upper, float lower, float f) {
    if constexpr (std::is_same_v<P, Extended>) {
        const double df = f;
        return static_cast<float>(df * lower + (1.0 - df) * upper);
    } else {
        return upper * (1.0f - f) + lower * f;
    }
}

// Row pass of `samples` samples per pixel (1, 3 or 4), right tap `d` samples on.
template <class T, class P>
void LinearRow(const T* src, std::int32_t n, std::int32_t samples, std::int32_t d,
               const std::int32_t* cols, const void* weights, void* out) {
    for (std::int32_t j = 0; j < n; ++j) {
        const T* s = src + cols[j];
        for (std::int32_t k = 0; k < samples; ++k) {
            if constexpr (kIsFloat<T>) {
                static_cast<float*>(out)[j * samples + k] =
                    LinearTapF<P>(s[k], s[k + d], static_cast<const float*>(weights)[j]);
            } else {
                const auto* w = static_cast<const std::uint16_t*>(weights) + 2 * j;
                static_cast<std::uint16_t*>(out)[j * samples + k] = LinearTap<T>(s[k], s[k + d], w[0], w[1]);
            }
        }
    }
}

// Blend of `count` values; with kInFour the values are three per pixel and go
// to the first three samples of four-sample destination pixels.
template <class T, class P, bool kInFour, class Buf, class W>
void LinearBlend(T* dst, std::int32_t count, W w, const Buf* upper, const Buf* lower) {
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t o = kInFour ? (i / 3) * 4 + i % 3 : i;
        if constexpr (kIsFloat<T>) {
            dst[o] = LinearMixF<P>(upper[i], lower[i], w);
        } else {
            dst[o] = LinearMix<T>(upper[i], lower[i], w);
        }
    }
}

// ---- cubic ----

template <class R>
struct CubicCoefficients {
    R c1, c2, c3;
};

inline CubicCoefficients<double> ExtendedCoefficients(float t) {
    const double dt = t;
    const double c1 = dt + 1.0;
    const double c2 = dt * c1 * 0.5;
    return {c1, c2, (dt - 1.0) * c2 / 3.0};
}

// kBody: the constant of the four-wide bodies; otherwise the tail's division.
template <bool kBody>
inline CubicCoefficients<float> SingleCoefficients(float t) {
    const float c1 = t + 1.0f;
    const float c2 = t * c1 * 0.5f;
    return {c1, c2, kBody ? (t - 1.0f) * c2 * kThirdBody : (t - 1.0f) * c2 / 3.0f};
}

template <class R>
inline R CubicValue(R f0, R f1, R f2, R f3, const CubicCoefficients<R>& c) {
    const R d1 = f1 - f0;
    const R d2 = (f2 - f1) - d1;
    const R d3 = (f3 - f2 - f2 + f1) - d2;
    return f0 + c.c1 * d1 + c.c2 * d2 + c.c3 * d3;
}

// Integer conversion: trunc(v + half) limited to the sample range.
template <class T, class R>
inline T CubicStore(R v, R half) {
    if constexpr (kIsFloat<T>) {
        return static_cast<T>(v);
    } else {
        R r = v + half;
        if (!(r > R(0))) r = R(0);  // also NaN
        if (r > R(kMaxSample<T>)) r = R(kMaxSample<T>);
        return static_cast<T>(static_cast<std::int32_t>(r));
    }
}

// Level 0 row pass.
template <class T>
void CubicRowExtended(const T* src, std::int32_t n, std::int32_t samples, std::int32_t d,
                      const std::int32_t* cols, const float* ts, float* out) {
    for (std::int32_t j = 0; j < n; ++j) {
        const CubicCoefficients<double> c = ExtendedCoefficients(ts[j]);
        const T* s = src + cols[j];
        for (std::int32_t k = 0; k < samples; ++k) {
            out[j * samples + k] = static_cast<float>(
                CubicValue<double>(s[k - d], s[k], s[k + d], s[k + 2 * d], c));
        }
    }
}

// Single-precision row pass; pixels below `bodyEnd` use the body constant.
template <class T>
void CubicRowSingle(const T* src, std::int32_t n, std::int32_t samples, std::int32_t d,
                    const std::int32_t* cols, const float* ts, float* out, std::int32_t bodyEnd) {
    for (std::int32_t j = 0; j < n; ++j) {
        const CubicCoefficients<float> c =
            j < bodyEnd ? SingleCoefficients<true>(ts[j]) : SingleCoefficients<false>(ts[j]);
        const T* s = src + cols[j];
        for (std::int32_t k = 0; k < samples; ++k) {
            out[j * samples + k] = CubicValue<float>(static_cast<float>(s[k - d]), static_cast<float>(s[k]),
                                                     static_cast<float>(s[k + d]), static_cast<float>(s[k + 2 * d]), c);
        }
    }
}

inline std::int32_t Index3in4(std::int32_t i) { return (i / 3) * 4 + i % 3; }

// Level 0 blend: c3 rounded to float once, value in double.
template <class T, bool kInFour>
void CubicBlendExtended(T* dst, std::int32_t count, float t, const float* r0, const float* r1,
                        const float* r2, const float* r3) {
    CubicCoefficients<double> c = ExtendedCoefficients(t);
    c.c3 = static_cast<float>(c.c3);
    for (std::int32_t i = 0; i < count; ++i) {
        const double v = CubicValue<double>(r0[i], r1[i], r2[i], r3[i], c);
        dst[kInFour ? Index3in4(i) : i] = CubicStore<T, double>(v, kHalfTail);
    }
}

// Single-precision blend from value `from` on: values below `bodyEnd` as the
// four-wide body computes them, the rest as the scalar tail does.
template <class T, bool kInFour>
void CubicBlendSingle(T* dst, std::int32_t from, std::int32_t count, float t, const float* r0,
                      const float* r1, const float* r2, const float* r3, std::int32_t bodyEnd) {
    const CubicCoefficients<float> body = SingleCoefficients<true>(t);
    const CubicCoefficients<float> tail = SingleCoefficients<false>(t);
    for (std::int32_t i = from; i < count; ++i) {
        const std::int32_t o = kInFour ? Index3in4(i) : i;
        if (i < bodyEnd) {
            dst[o] = CubicStore<T, float>(CubicValue<float>(r0[i], r1[i], r2[i], r3[i], body), kHalfBody);
        } else {
            const float v = CubicValue<float>(r0[i], r1[i], r2[i], r3[i], tail);
            dst[o] = CubicStore<T, double>(v, kHalfTail);
        }
    }
}

inline std::int32_t BodyEnd(std::int32_t count) { return count - count % 4; }

}  // namespace prim::resize::ORVA_LEVEL_NS
