// Arithmetic shared by the gain models: decibels, truncation into integer
// types, significant-figure steps and snapping to a step.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace CV::gainmath {

// Normalized units: 1,000,000 stands for a gain of 1.0 or for 1 dB.
inline constexpr double kUnit = 1000000.0;

// 20 x log10(x), in double precision.
inline double dB(double x) { return 20.0 * std::log10(x); }

// x truncated toward zero, when it is a number that fits T.
template <class T>
std::optional<T> TruncTo(double x) {
    static_assert(std::is_integral_v<T>);
    if (!std::isfinite(x)) return std::nullopt;
    const double t = std::trunc(x);
    // Both bounds are exact in double: the lowest value of T and 2^bits.
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hiExclusive =
        2.0 * (static_cast<double>(std::numeric_limits<T>::max() / 2) + 1.0);
    if (t < lo || t >= hiExclusive) return std::nullopt;
    return static_cast<T>(t);
}

// x truncated toward zero into T, saturated at T's limits (NaN gives 0).
template <class T>
T TruncSaturated(double x) {
    if (std::isnan(x)) return 0;
    if (auto v = TruncTo<T>(x)) return *v;
    return x < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

// Step of a value rounded to `significantFigures` figures: 10^n with
// n = trunc(log10(v)) - significantFigures + 1 when n >= 1 (the power taken by
// repeated squaring in single precision, then truncated; 0 gives 1), else 1.
// A value of 0 has step 1.
template <class U>
U SignificantFigureStep(U v, std::int32_t significantFigures) {
    static_assert(std::is_unsigned_v<U>);
    if (v == 0) return 1;
    const auto digits = static_cast<std::int64_t>(std::trunc(std::log10(static_cast<double>(v))));
    const std::int64_t n = digits - significantFigures + 1;
    if (n < 1) return 1;
    float power = 1.0f;
    float base = 10.0f;
    for (std::uint64_t e = static_cast<std::uint64_t>(n); e != 0; e >>= 1) {
        if (e & 1u) power *= base;
        if (e > 1) base *= base;
    }
    const U step = TruncSaturated<U>(static_cast<double>(power));
    return step == 0 ? U{1} : step;
}

// v rounded to the nearest multiple of t, halves up: t x ((v + t / 2) / t),
// saturated at U's maximum instead of wrapping around.
template <class U>
U SnapToStep(U v, U t) {
    static_assert(std::is_unsigned_v<U>);
    if (t == 0) return v;
    U q = v / t;
    const U r = v % t;
    if (r >= t - t / 2) ++q;  // r + t / 2 >= t, without overflow
    if (q > std::numeric_limits<U>::max() / t) return std::numeric_limits<U>::max();
    return q * t;
}

// v rounded down to a multiple of t.
template <class U>
U TruncateToStep(U v, U t) {
    return t == 0 ? v : t * (v / t);
}

// Clamp as the gain models do it: above the maximum gives the maximum, then
// below the minimum gives the minimum.
template <class T>
T ClampToLimits(T v, T minimum, T maximum) {
    if (v > maximum) v = maximum;
    if (v < minimum) v = minimum;
    return v;
}

// Normalized gain of a normalized dB value d, before snapping:
// x = d / 1e6 and y = x / 20 in single precision, z = 10^y rounded to single
// precision, result z x 1e6 (exact in double), truncated by the caller.
inline double LinearOfNormdB(std::int32_t d) {
    const float x = static_cast<float>(d) / 1000000.0f;
    const float y = x / 20.0f;
    const float z = static_cast<float>(std::pow(10.0, static_cast<double>(y)));
    return static_cast<double>(z) * kUnit;
}

// Rounds d up (toward +infinity) or down to a multiple of a positive resolution.
inline std::int64_t RoundUpTo(std::int64_t d, std::int64_t resolution) {
    std::int64_t q = d / resolution;
    if (q * resolution < d) ++q;
    return q * resolution;
}
inline std::int64_t RoundDownTo(std::int64_t d, std::int64_t resolution) {
    std::int64_t q = d / resolution;
    if (q * resolution > d) --q;
    return q * resolution;
}

}  // namespace CV::gainmath
