// The area-averaging kernels of the vector levels (1 to 4) for 8-bit and
// 16-bit samples, written once over a level description L:
//   L::kFold        how a long run's two four-lane sums are folded;
//   L::kVectorRows  whole source rows are added to the float accumulators
//                   eight samples a step (the results do not change), and
//                   the column sums run eight samples a step;
//   L::ColumnSums   the column sums of whole ratios: eight samples a step,
//                   overwriting the sums, at the vector levels; one sample at
//                   a time, added to the cleared sums, at level 1;
//   L::Zero, L::AllocBytes, L::AllocFloats  the level's zero fill and work
//                   buffer allocators.
//
// The walk over rows and columns is the reference one (resize_super_kernels.h):
// the same rows, columns, weights, carries and 1e-7 guards. Whole ratios sum
// in 32-bit integers and give the reference's bytes. The fractional classes
// hold every running value in single precision and round every product and
// every addition on its own: a weighted row adds single(single(w * s) + A),
// a destination pixel sums its columns left to right in single precision,
// and a run of 11 or more whole columns of a one-channel image is summed in
// two four-lane sums (see SuperRunSum). A result can then differ from the
// reference's by one where the exact mean lies near a half.
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "childdriver/primitives/level_ns.h"
#include "childdriver/primitives/prim_memory.h"
#include "childdriver/primitives/resize_super.h"
#include "childdriver/primitives/resize_super_kernels.h"

namespace prim::resize::ORVA_LEVEL_NS {
namespace {

// (C0 + C2) + (C1 + C3), or (C0 + C1) + (C2 + C3) as two horizontal adds give.
enum class SuperFold { kHalves, kNeighbours };

// floor(z) without touching the rounding mode: z is rounded to a whole number
// by adding and subtracting 2^52 with z's sign, then lowered by one when the
// rounding went up.
inline double SuperFloor(double z) {
    constexpr double kBig = 4503599627370496.0;
    if (!(std::fabs(z) < kBig)) return z;
    const double s = z < 0.0 ? -kBig : kBig;
    double r = (z + s) - s;
    if (r > z) r -= 1.0;
    return r;
}

// Adds the n elements a[first ..] to s in single precision. Runs of 11 or
// more: single elements up to a 16-byte boundary of the (32-byte aligned)
// buffer, then blocks of eight into two four-lane sums, the first starting
// as (s, 0, 0, 0), folded, then the rest singly.
template <SuperFold kFold>
float SuperRunSum(const float* a, std::int64_t first, std::int64_t n, float s) {
    const float* p = a + first;
    if (n < 11) {
        for (std::int64_t i = 0; i < n; ++i) s += p[i];
        return s;
    }
    const std::int64_t lead = (4 - (first & 3)) & 3;
    for (std::int64_t i = 0; i < lead; ++i) s += p[i];
    p += lead;
    n -= lead;
    __m128 lo = _mm_set_ss(s);
    __m128 hi = _mm_setzero_ps();
    for (std::int64_t b = n / 8; b > 0; --b, p += 8) {
        lo = _mm_add_ps(lo, _mm_load_ps(p));
        hi = _mm_add_ps(hi, _mm_load_ps(p + 4));
    }
    alignas(16) float c[4];
    _mm_store_ps(c, _mm_add_ps(lo, hi));
    s = kFold == SuperFold::kHalves ? (c[0] + c[2]) + (c[1] + c[3]) : (c[0] + c[1]) + (c[2] + c[3]);
    for (std::int64_t i = 0; i < n % 8; ++i) s += p[i];
    return s;
}

// Four samples widened to 32-bit lanes; reads exactly those samples.
template <class T>
__m128i SuperWiden4(const T* p) {
    const __m128i zero = _mm_setzero_si128();
    if constexpr (sizeof(T) == 1) {
        std::int32_t word;
        std::memcpy(&word, p, 4);
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    } else {
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    }
}

// Column sums of whole ratios over `rows` rows (at least 1), eight samples
// a step: sums[i] = the sum of sample i of the rows, for the n samples of a
// row of pixels `stride` samples apart of which `samples` are summed. The
// sums are overwritten; with three of four samples summed the fourth sum of
// each pixel keeps its value; wider pixels go one pixel at a time.
template <class T>
void SuperColumnSumsVector(const T* src, std::int32_t srcStep, std::int32_t width,
                           std::int32_t rows, std::uint32_t* sums, std::int32_t stride,
                           std::int32_t samples) {
    const std::int64_t n = std::int64_t{width} * stride;
    std::int64_t i = 0;
    if (samples == stride) {
        // Sixteen samples a step while they last (the same sums, fewer passes).
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            __m128i s[4] = {zero, zero, zero, zero};
            for (std::int32_t r = 0; r < rows; ++r) {
                const T* p = SuperRow(src, srcStep, r) + i;
                if constexpr (sizeof(T) == 1) {
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                    const __m128i lo = _mm_unpacklo_epi8(b, zero);
                    const __m128i hi = _mm_unpackhi_epi8(b, zero);
                    s[0] = _mm_add_epi32(s[0], _mm_unpacklo_epi16(lo, zero));
                    s[1] = _mm_add_epi32(s[1], _mm_unpackhi_epi16(lo, zero));
                    s[2] = _mm_add_epi32(s[2], _mm_unpacklo_epi16(hi, zero));
                    s[3] = _mm_add_epi32(s[3], _mm_unpackhi_epi16(hi, zero));
                } else {
                    const auto* q = reinterpret_cast<const __m128i*>(p);
                    const __m128i lo = _mm_loadu_si128(q);
                    const __m128i hi = _mm_loadu_si128(q + 1);
                    s[0] = _mm_add_epi32(s[0], _mm_unpacklo_epi16(lo, zero));
                    s[1] = _mm_add_epi32(s[1], _mm_unpackhi_epi16(lo, zero));
                    s[2] = _mm_add_epi32(s[2], _mm_unpacklo_epi16(hi, zero));
                    s[3] = _mm_add_epi32(s[3], _mm_unpackhi_epi16(hi, zero));
                }
            }
            for (int j = 0; j < 4; ++j)
                _mm_store_si128(reinterpret_cast<__m128i*>(sums + i) + j, s[j]);
        }
    }
    if (samples == stride || stride == 4) {
        // Lanes of the fourth sample keep the sums' values when only three are summed.
        const __m128i keep = samples == stride ? _mm_setzero_si128() : _mm_set_epi32(-1, 0, 0, 0);
        for (; i + 8 <= n; i += 8) {
            __m128i s0 = _mm_setzero_si128();
            __m128i s1 = _mm_setzero_si128();
            for (std::int32_t r = 0; r < rows; ++r) {
                const T* p = SuperRow(src, srcStep, r) + i;
                s0 = _mm_add_epi32(s0, SuperWiden4(p));
                s1 = _mm_add_epi32(s1, SuperWiden4(p + 4));
            }
            auto* out = reinterpret_cast<__m128i*>(sums + i);
            _mm_store_si128(out, _mm_or_si128(_mm_andnot_si128(keep, s0),
                                              _mm_and_si128(keep, _mm_load_si128(out))));
            _mm_store_si128(out + 1, _mm_or_si128(_mm_andnot_si128(keep, s1),
                                                  _mm_and_si128(keep, _mm_load_si128(out + 1))));
        }
    }
    for (; i < n; i += stride) {
        for (std::int32_t k = 0; k < samples; ++k) {
            std::uint32_t s = 0;
            for (std::int32_t r = 0; r < rows; ++r) s += SuperRow(src, srcStep, r)[i + k];
            sums[i + k] = s;
        }
    }
}

// The same one sample at a time, added to the sums.
template <class T>
void SuperColumnSumsScalar(const T* src, std::int32_t srcStep, std::int32_t width,
                           std::int32_t rows, std::uint32_t* sums, std::int32_t stride,
                           std::int32_t samples) {
    const std::int64_t n = std::int64_t{width} * stride;
    for (std::int32_t r = 0; r < rows; ++r) {
        const T* s = SuperRow(src, srcStep, r);
        for (std::int64_t i = 0; i < n; i += stride) {
            for (std::int32_t k = 0; k < samples; ++k) sums[i + k] += s[i + k];
        }
    }
}

// A whole source row added to float accumulators, eight samples a step.
template <class T>
void SuperAddRowVector(const T* s, float* a, std::int64_t n) {
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (std::int64_t h = i; h < i + 8; h += 4) {
            __m128 x;
            if constexpr (std::is_same_v<T, float>) {
                x = _mm_loadu_ps(s + h);
            } else {
                x = _mm_cvtepi32_ps(SuperWiden4(s + h));
            }
            _mm_store_ps(a + h, _mm_add_ps(_mm_load_ps(a + h), x));
        }
    }
    for (; i < n; ++i) a[i] += static_cast<float>(s[i]);
}

// A level's description (see the top of this file) from its choices.
template <SuperFold kLevelFold, bool kVector, PrimZeroFn* kZero, auto kAllocBytes,
          auto kAllocFloats>
struct SuperLevel {
    static constexpr SuperFold kFold = kLevelFold;
    static constexpr bool kVectorRows = kVector;
    static constexpr PrimZeroFn* Zero = kZero;
    static void* AllocBytes(std::int32_t n) { return kAllocBytes(n); }
    static void* AllocFloats(std::int32_t n) { return kAllocFloats(n); }
    template <class T>
    static void ColumnSums(const T* src, std::int32_t srcStep, std::int32_t width,
                           std::int32_t rows, std::uint32_t* sums, std::int32_t stride,
                           std::int32_t samples) {
        if constexpr (kVector) {
            SuperColumnSumsVector(src, srcStep, width, rows, sums, stride, samples);
        } else {
            SuperColumnSumsScalar(src, srcStep, width, rows, sums, stride, samples);
        }
    }
};

// The columns of one destination pixel: the column before `first` with
// weight `lead`, `count` whole columns from `first`, the column after them
// with weight `trail` (weights of 0 take nothing).
// leadAt and trailAt are those columns, or column 0 when their weight is 0
// (a column past the band weighs 0).
struct SuperColumns {
    double lead;
    double trail;
    std::int64_t first;
    std::int64_t count;
    std::int64_t leadAt;
    std::int64_t trailAt;
};

template <class T, class L>
struct VectorSuper : SuperRequest<T> {
    static constexpr T kMax = kSuperMax<T>;
    using SuperRequest<T>::src;
    using SuperRequest<T>::srcStep;
    using SuperRequest<T>::dstWidth;
    using SuperRequest<T>::dstHeight;
    using SuperRequest<T>::xRatio;
    using SuperRequest<T>::yRatio;
    using SuperRequest<T>::scale;
    using SuperRequest<T>::fc;
    using SuperRequest<T>::g;
    using SuperRequest<T>::DstRow;

    void Store(T* d, double v) const { SuperStore(d, scale, v); }

    // ---- whole ratios: 32-bit integer sums ----

    // A sum over an area of 2^bits with scale 2^-bits (shift) is rounded in
    // integers: scale * v + 0.5 is then exact, and its truncation this.
    void StoreSum(T* d, std::uint32_t v, bool shift, int bits) const {
        if (shift) {
            const std::uint64_t q = (std::uint64_t{v} + ((std::uint64_t{1} << bits) >> 1)) >> bits;
            *d = q >= kMax ? kMax : static_cast<T>(q);
        } else {
            Store(d, static_cast<double>(v));
        }
    }

    PrimStatus Whole(std::uint32_t* acc) const {
        const auto gy = static_cast<std::int64_t>(SuperFloor(yRatio));
        const auto gx = static_cast<std::int64_t>(SuperFloor(xRatio));
        const std::int32_t bytes = g.widthUsed * g.stride * 4;
        const std::int64_t area = gx * gy;
        const bool shift = (area & (area - 1)) == 0 && scale * static_cast<double>(area) == 1.0;
        int bits = 0;
        while ((std::int64_t{1} << bits) < area) ++bits;
        std::int64_t r = 0;
        for (std::int32_t y = 0; y < dstHeight; ++y, r += gy) {
            L::Zero(acc, bytes);
            const std::int64_t rows =
                r >= g.heightUsed ? 0 : (g.heightUsed - r < gy ? g.heightUsed - r : gy);
            if (rows > 0) {
                L::ColumnSums(SuperRow(src, srcStep, r), srcStep, g.widthUsed,
                              static_cast<std::int32_t>(rows), acc, g.stride, g.samples);
            }
            T* d = DstRow(y);
            if (g.stride == 1 && dstWidth * gx <= g.widthUsed) {
                // One channel, every block inside the band.
                const std::uint32_t* a = acc;
                for (std::int64_t n = 0; n < dstWidth; ++n, a += gx) {
                    std::uint32_t v = 0;
                    for (std::int64_t c = 0; c < gx; ++c) v += a[c];
                    StoreSum(d + n, v, shift, bits);
                }
                continue;
            }
            for (std::int64_t n = 0; n < dstWidth; ++n) {
                const std::int64_t c0 = n * gx;
                const std::int64_t c1 = c0 + gx < g.widthUsed ? c0 + gx : g.widthUsed;
                for (std::int32_t k = 0; k < g.samples; ++k) {
                    std::uint32_t v = 0;
                    for (std::int64_t c = c0; c < c1; ++c) v += acc[c * g.stride + k];
                    StoreSum(d + n * g.stride + k, v, shift, bits);
                }
            }
        }
        return PRIM_OK;
    }

    // ---- single-precision accumulators: the fractional classes, and float samples ----

    // Whether the elements of a row are contiguous (c1, c4) and so taken by
    // the packed loops; three-sample pixels go one sample at a time.
    bool Contiguous() const { return g.samples == g.stride; }
    std::int64_t Elements() const { return std::int64_t{g.widthUsed} * g.stride; }

    void AddRows(float* acc, std::int64_t first, std::int64_t count) const {
        const std::int64_t end = first + count < g.heightUsed ? first + count : g.heightUsed;
        const std::int64_t n = Elements();
        for (std::int64_t r = first; r < end; ++r) {
            const T* s = SuperRow(src, srcStep, r);
            if (Contiguous() && L::kVectorRows && n >= 11) {
                SuperAddRowVector(s, acc, n);
                continue;
            }
            for (std::int64_t i = 0; i < n; i += g.stride) {
                for (std::int32_t k = 0; k < g.samples; ++k)
                    acc[i + k] += static_cast<float>(s[i + k]);
            }
        }
    }

    // Row r with weight w: the product rounded to single, then one single
    // addition. Float samples of contiguous rows of 11 or more take the
    // packed form on whole groups of 8: the product in single precision with
    // w rounded to single.
    void AddWeighted(float* acc, std::int64_t r, double w) const {
        if (r >= g.heightUsed) return;
        const T* s = SuperRow(src, srcStep, r);
        const std::int64_t n = Elements();
        if (!Contiguous()) {
            for (std::int64_t i = 0; i < n; i += g.stride) {
                for (std::int32_t k = 0; k < g.samples; ++k) {
                    acc[i + k] += static_cast<float>(w * static_cast<double>(s[i + k]));
                }
            }
            return;
        }
        std::int64_t i = 0;
        if constexpr (std::is_same_v<T, float>) {
            if (n >= 11) {
                const __m128 weight = _mm_set1_ps(static_cast<float>(w));
                for (; i + 8 <= n; i += 8) {
                    _mm_store_ps(acc + i, _mm_add_ps(_mm_load_ps(acc + i),
                                                     _mm_mul_ps(_mm_loadu_ps(s + i), weight)));
                    _mm_store_ps(acc + i + 4,
                                 _mm_add_ps(_mm_load_ps(acc + i + 4),
                                            _mm_mul_ps(_mm_loadu_ps(s + i + 4), weight)));
                }
            }
        } else if constexpr (L::kVectorRows) {
            // Two double products a step: the same roundings as one at a time.
            const __m128d weight = _mm_set1_pd(w);
            for (; i + 4 <= n; i += 4) {
                const __m128i x = SuperWiden4(s + i);
                const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(x), weight));
                const __m128 hi =
                    _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(x, x)), weight));
                _mm_store_ps(acc + i, _mm_add_ps(_mm_load_ps(acc + i), _mm_movelh_ps(lo, hi)));
            }
        }
        for (; i < n; ++i) acc[i] += static_cast<float>(w * static_cast<double>(s[i]));
    }

    float At(const float* acc, std::int64_t c, std::int32_t k) const {
        return c < g.widthUsed ? acc[c * g.stride + k] : 0.0f;
    }
    float Product(double w, const float* acc, std::int64_t c, std::int32_t k) const {
        return c < g.widthUsed ? static_cast<float>(w * static_cast<double>(acc[c * g.stride + k]))
                               : 0.0f;
    }

    // Columns first .. first + count - 1 (those below the band) added to s.
    float Run(const float* acc, std::int64_t first, std::int64_t count, std::int32_t k,
              float s) const {
        const std::int64_t end = first + count < g.widthUsed ? first + count : g.widthUsed;
        if (g.stride == 1 && end - first >= 11) {
            return SuperRunSum<L::kFold>(acc, first, end - first, s);
        }
        for (std::int64_t c = first; c < end; ++c) s += acc[c * g.stride + k];
        return s;
    }

    // The destination values V of one row, handed to put(n, k, V). Blocks of
    // whole x ratios are summed from 0 (in the one-channel float whole class
    // by the run sum), fractional x ratios by the columns of `plan`. Value n only reads
    // columns at n and above, so put may store it over the accumulators.
    template <class Put>
    void Horizontal(const float* acc, const SuperColumns* plan, Put put) const {
        const auto wholeX = static_cast<std::int64_t>(SuperFloor(xRatio));
        for (std::int32_t k = 0; k < g.samples; ++k) {
            if ((fc & PRIM_SUPER_FRAC_X) == 0) {
                for (std::int64_t n = 0; n < dstWidth; ++n) {
                    float s = 0.0f;
                    if (fc == PRIM_SUPER_WHOLE) {
                        s = Run(acc, n * wholeX, wholeX, k, 0.0f);
                    } else {
                        for (std::int64_t c = n * wholeX; c < n * wholeX + wholeX; ++c)
                            s += At(acc, c, k);
                    }
                    put(n, k, s);
                }
                continue;
            }
            for (std::int64_t n = 0; n < dstWidth; ++n) {
                const SuperColumns& c = plan[n];
                float s = c.lead != 0.0 ? Product(c.lead, acc, c.first - 1, k) : 0.0f;
                s = Run(acc, c.first, c.count, k, s);
                if (c.trail != 0.0) s += Product(c.trail, acc, c.first + c.count, k);
                put(n, k, s);
            }
        }
    }

    // The columns of every destination pixel of a fractional x ratio, the
    // same for every row: pixel 0 takes columns 0 .. gx-1 whole and column
    // gx with weight fx; each later pixel the rest v = 1 - t of the column
    // the previous one ended in (when v > 1e-7), its e whole columns, and
    // the column after them with the new carry t (when t > 1e-7).
    // Returns whether every pixel has at most two whole columns, all inside
    // the band.
    bool PlanColumns(SuperColumns* plan) const {
        const double gx = SuperFloor(xRatio);
        const std::int64_t last = g.widthUsed - 1;
        // A column past the band weighs nothing.
        auto weight = [last](double w, std::int64_t c) {
            return w > kSuperEpsilon && c <= last ? w : 0.0;
        };
        auto at = [](double w, std::int64_t c) { return w != 0.0 ? c : 0; };
        double t = xRatio - gx;
        std::int64_t p = static_cast<std::int64_t>(gx);
        const double trail0 = p <= last ? t : 0.0;
        plan[0] = {0.0, trail0, 0, p, 0, at(trail0, p)};
        bool small = p <= 2 && p <= g.widthUsed;
        for (std::int64_t n = 1; n < dstWidth; ++n) {
            const double v = 1.0 - t;
            const double e = SuperFloor((xRatio - v) + kSuperEpsilon);
            t = (xRatio - v) - e;
            const auto count = static_cast<std::int64_t>(e);
            const double lead = weight(v, p);
            const double trail = weight(t, p + count + 1);
            plan[n] = {lead, trail, p + 1, count, at(lead, p), at(trail, p + count + 1)};
            small = small && count <= 2 && p + 1 + count <= g.widthUsed;
            p += count + 1;
        }
        return small;
    }

    // The values of a one-channel row of integer samples whose pixels have
    // at most two whole columns, stored over the accumulators: the walk's
    // operations in its order, with absent terms as products and sums with
    // 0 (which leave the finite, non-negative values as they are), so the
    // loop has no branch.
    void HorizontalSmallRuns(float* acc, const SuperColumns* plan) const {
        const std::int64_t last = g.widthUsed - 1;
        for (std::int64_t n = 0; n < dstWidth; ++n) {
            const SuperColumns& c = plan[n];
            const std::int64_t first = c.first < last ? c.first : last;
            const std::int64_t second = c.first + 1 < last ? c.first + 1 : last;
            float s = static_cast<float>(c.lead * static_cast<double>(acc[c.leadAt]));
            s += acc[first] * (c.count > 0 ? 1.0f : 0.0f);
            s += acc[second] * (c.count > 1 ? 1.0f : 0.0f);
            s += static_cast<float>(c.trail * static_cast<double>(acc[c.trailAt]));
            acc[n] = s;
        }
    }

    // Float whole ratios: the gy rows summed in single precision from 0, row
    // after row; at the vector levels the one-channel columns behind the last
    // block of 16 are summed in double precision and rounded once.
    void FloatColumnSums(float* acc, std::int64_t r, std::int64_t gy) const {
        AddRows(acc, r, gy);
        if (!L::kVectorRows || g.stride != 1) return;
        const std::int64_t end = r + gy < g.heightUsed ? r + gy : g.heightUsed;
        for (std::int64_t c = g.widthUsed - g.widthUsed % 16; c < g.widthUsed; ++c) {
            double sum = 0.0;
            for (std::int64_t row = r; row < end; ++row) sum += SuperRow(src, srcStep, row)[c];
            acc[c] = static_cast<float>(sum);
        }
    }

    // Float results: the values, stored over the front of the accumulators,
    // times scale. Contiguous rows of 11 or more samples at an address that
    // is a multiple of 4 are scaled in packed form (scale rounded to single,
    // a single-precision product) from their first 16-byte boundary on, in
    // whole groups of 8; every other sample as the double product rounded.
    void ScaleRow(const float* values, float* d) const {
        const std::int64_t n = std::int64_t{dstWidth} * g.stride;
        auto scalar = [&](std::int64_t i) {
            d[i] = static_cast<float>(static_cast<double>(values[i]) * scale);
        };
        if (!Contiguous()) {
            for (std::int64_t i = 0; i < n; i += g.stride) {
                for (std::int32_t k = 0; k < g.samples; ++k) scalar(i + k);
            }
            return;
        }
        const auto address = reinterpret_cast<std::uintptr_t>(d);
        std::int64_t i = 0;
        if (n >= 11 && address % 4 == 0) {
            const auto lead = static_cast<std::int64_t>((16 - address % 16) % 16 / 4);
            for (; i < lead; ++i) scalar(i);
            const __m128 factor = _mm_set1_ps(static_cast<float>(scale));
            for (; i + 8 <= n; i += 8) {
                _mm_store_ps(d + i, _mm_mul_ps(_mm_loadu_ps(values + i), factor));
                _mm_store_ps(d + i + 4, _mm_mul_ps(_mm_loadu_ps(values + i + 4), factor));
            }
        }
        for (; i < n; ++i) scalar(i);
    }

    // Store of n values: four a step with packed double arithmetic, the
    // same operations as Store, one value at a time.
    void StoreRow(const float* values, T* d, std::int64_t n) const {
        std::int64_t i = 0;
        if constexpr (!std::is_same_v<T, float>) {
            const __m128d factor = _mm_set1_pd(scale);
            const __m128d half = _mm_set1_pd(0.5);
            const __m128d max = _mm_set1_pd(static_cast<double>(kMax));
            for (; i + 4 <= n; i += 4) {
                const __m128 v = _mm_loadu_ps(values + i);
                const __m128d lo =
                    _mm_min_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(v), factor), half), max);
                const __m128d hi = _mm_min_pd(
                    _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), factor), half), max);
                const __m128i q = _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
                if constexpr (sizeof(T) == 1) {
                    const __m128i b = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
                    const std::int32_t word = _mm_cvtsi128_si32(b);
                    std::memcpy(d + i, &word, 4);
                } else {
                    // 0 .. 65535 through the signed pack: biased by 32768 and back.
                    const __m128i bias = _mm_set1_epi32(32768);
                    const __m128i w = _mm_xor_si128(
                        _mm_packs_epi32(_mm_sub_epi32(q, bias), _mm_sub_epi32(q, bias)),
                        _mm_set1_epi16(static_cast<short>(0x8000)));
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), w);
                }
            }
        }
        for (; i < n; ++i) Store(d + i, values[i]);
    }

    PrimStatus Rows(float* acc, SuperColumns* plan) const {
        const bool smallRuns = (fc & PRIM_SUPER_FRAC_X) != 0 && PlanColumns(plan) &&
                               !std::is_same_v<T, float> && g.stride == 1;
        const double gyd = SuperFloor(yRatio);
        const auto gy = static_cast<std::int64_t>(gyd);
        const double fy = yRatio - gyd;
        const std::int32_t bytes = g.widthUsed * g.stride * 4;
        std::int64_t r = 0;
        double o = fy;
        for (std::int32_t y = 0; y < dstHeight; ++y) {
            L::Zero(acc, bytes);
            if (fc == PRIM_SUPER_WHOLE) {
                FloatColumnSums(acc, r, gy);
                r += gy;
            } else if ((fc & PRIM_SUPER_FRAC_Y) == 0) {
                AddRows(acc, r, gy);
                r += gy;
            } else if (y == 0) {
                AddRows(acc, r, gy);
                r += gy;
                AddWeighted(acc, r, o);
            } else {
                const double t = 1.0 - o;
                const double n = SuperFloor((yRatio - t) + kSuperEpsilon);
                o = (yRatio - t) - n;
                if (t > kSuperEpsilon) AddWeighted(acc, r, t);
                ++r;
                AddRows(acc, r, static_cast<std::int64_t>(n));
                r += static_cast<std::int64_t>(n);
                if (o > kSuperEpsilon) AddWeighted(acc, r, o);
            }
            T* d = DstRow(y);
            if constexpr (std::is_same_v<T, float>) {
                Horizontal(acc, plan, [&](std::int64_t n, std::int32_t k, float v) {
                    acc[n * g.stride + k] = v;
                });
                ScaleRow(acc, d);
            } else if (Contiguous()) {
                if (smallRuns) {
                    HorizontalSmallRuns(acc, plan);
                } else {
                    Horizontal(acc, plan, [&](std::int64_t n, std::int32_t k, float v) {
                        acc[n * g.stride + k] = v;
                    });
                }
                StoreRow(acc, d, std::int64_t{dstWidth} * g.stride);
            } else {
                Horizontal(acc, plan, [&](std::int64_t n, std::int32_t k, float v) {
                    Store(d + n * g.stride + k, v);
                });
            }
        }
        return PRIM_OK;
    }
};

// The kernel: buffer, rows, release. Whole-ratio sums that could leave 32
// bits take the reference's 64-bit path.
template <class T, class L>
PrimStatus VectorSuperKernel(const T* src, T* dst, std::int32_t srcStep, std::int32_t dstStep,
                             std::int32_t widthUsed, std::int32_t dstWidth, std::int32_t dstHeight,
                             double xRatio, double yRatio, double scale, std::int32_t stride,
                             std::int32_t samples, PrimSuperFractionClass fc,
                             std::int32_t heightUsed) {
    if (fc < PRIM_SUPER_WHOLE || fc > PRIM_SUPER_FRAC_XY) return PRIM_OK;
    if (!std::is_same_v<T, float> && fc == PRIM_SUPER_WHOLE &&
        static_cast<double>(kSuperMax<T>) * xRatio * yRatio >= 4294967296.0) {
        return SuperKernel<T, L::Zero>(src, dst, srcStep, dstStep, widthUsed, dstWidth, dstHeight,
                                       xRatio, yRatio, scale, stride, samples, fc, heightUsed);
    }
    const std::int64_t elements = std::int64_t{widthUsed} * stride;
    // Fractional x ratios keep the columns of every destination pixel behind
    // the accumulators (32-byte aligned), planned once per call.
    const std::int64_t planFloats =
        (fc & PRIM_SUPER_FRAC_X) != 0
            ? std::int64_t{dstWidth} * static_cast<std::int64_t>(sizeof(SuperColumns) / 4)
            : 0;
    const std::int64_t planStart = (elements + 7) / 8 * 8;
    if ((planStart + planFloats) * 4 > kSuperMaxBytes) return PRIM_ERR_NO_MEMORY;
    const VectorSuper<T, L> k{{src, dst, srcStep, dstStep, dstWidth, dstHeight, xRatio, yRatio,
                               scale, fc, SuperGeometry{widthUsed, heightUsed, stride, samples}}};
    if (fc == PRIM_SUPER_WHOLE) {
        void* acc = L::AllocBytes(static_cast<std::int32_t>(elements * 4));
        if (acc == nullptr) return PRIM_ERR_NO_MEMORY;
        if constexpr (std::is_same_v<T, float>) {
            k.Rows(static_cast<float*>(acc), nullptr);
        } else {
            k.Whole(static_cast<std::uint32_t*>(acc));
        }
        prim_free(acc);
    } else {
        const auto floats =
            static_cast<std::int32_t>(planFloats > 0 ? planStart + planFloats : elements);
        auto* acc = static_cast<float*>(L::AllocFloats(floats));
        if (acc == nullptr) return PRIM_ERR_NO_MEMORY;
        k.Rows(acc, reinterpret_cast<SuperColumns*>(acc + planStart));
        prim_free(acc);
    }
    return PRIM_OK;
}

}  // namespace
}  // namespace prim::resize::ORVA_LEVEL_NS

// The six integer kernels of a vector level over its description L; the
// float kernels are the reference ones with the level's zero fill.
#define PRIM_SUPER_DEFINE_VECTOR_PIXEL_KERNEL(type, T, layout, n, suffix, L)                     \
    PrimStatus prim_resize_super_##type##_##layout##suffix(                                      \
        const T* s, T* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t dw,     \
        std::int32_t dh, double xr, double yr, double sc, PrimSuperFractionClass fc,             \
        std::int32_t h) {                                                                        \
        return prim::resize::ORVA_LEVEL_NS::VectorSuperKernel<T, L>(s, d, ss, ds, w, dw, dh, xr, \
                                                                    yr, sc, n, n, fc, h);        \
    }

#define PRIM_SUPER_DEFINE_VECTOR_KERNELS(type, T, suffix, L)                                     \
    PRIM_SUPER_DEFINE_VECTOR_PIXEL_KERNEL(type, T, c1, 1, suffix, L)                             \
    PRIM_SUPER_DEFINE_VECTOR_PIXEL_KERNEL(type, T, c4, 4, suffix, L)                             \
    PrimStatus prim_resize_super_##type##_cn##suffix(                                            \
        const T* s, T* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t dw,     \
        std::int32_t dh, double xr, double yr, double sc, std::int32_t ch,                       \
        PrimSuperFractionClass fc, std::int32_t h) {                                             \
        return prim::resize::ORVA_LEVEL_NS::VectorSuperKernel<T, L>(s, d, ss, ds, w, dw, dh, xr, \
                                                                    yr, sc, ch, 3, fc, h);       \
    }

#define PRIM_SUPER_DEFINE_VECTOR_LEVEL_KERNELS(suffix, L)           \
    PRIM_SUPER_DEFINE_VECTOR_KERNELS(8u, std::uint8_t, suffix, L)   \
    PRIM_SUPER_DEFINE_VECTOR_KERNELS(16u, std::uint16_t, suffix, L) \
    PRIM_SUPER_DEFINE_VECTOR_KERNELS(32f, float, suffix, L)

#define PRIM_SUPER_DEFINE_VECTOR_LEVEL(suffix, L)     \
    PRIM_SUPER_DEFINE_VECTOR_LEVEL_KERNELS(suffix, L) \
    PRIM_SUPER_DEFINE_TABLE_AND_CORE(suffix)
