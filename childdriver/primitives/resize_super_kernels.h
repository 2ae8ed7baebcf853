// The reference area-averaging kernels, written once over the sample type and
// the pixel layout; each level's file instantiates them with its own zero
// fill. Every averaged sample of a pixel is reduced independently.
//
// Per call: gx, gy are the whole parts of the ratios and fx, fy the rest; a
// partial weight of at most 1e-7 counts as nothing. Whole ratios on integer
// samples sum in integers (64 bits when the sums could leave 32); every other
// class keeps single-precision accumulators, adds a weighted row as
// single(A + w * s) formed in double, and sums a destination pixel's columns
// in double, rounded once to single. Integer results are rounded half up and
// clamped; float results are scaled and rounded once to single.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "childdriver/primitives/level_ns.h"
#include "childdriver/primitives/prim_memory.h"
#include "childdriver/primitives/resize_super.h"

namespace prim::resize::ORVA_LEVEL_NS {
namespace {

constexpr double kSuperEpsilon = 1e-7;
constexpr std::int64_t kSuperMaxBytes = 0x7fffffff;
// The largest sample of an integer type (no library templates in level code:
// a debug build would leave their copies outside the level's namespace).
template <class T>
constexpr T kSuperMax = static_cast<T>(sizeof(T) == 1 ? 255 : 65535);

// One call's geometry: the accumulator band of srcWidthUsed pixels, `samples`
// of them averaged per pixel, pixels `stride` samples apart.
struct SuperGeometry {
    std::int32_t widthUsed;
    std::int32_t heightUsed;
    std::int32_t stride;
    std::int32_t samples;
};

template <class T>
const T* SuperRow(const T* src, std::int32_t srcStep, std::int64_t row) {
    return reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(src) + row * srcStep);
}

// Adds rows [first, first + count) whole; rows past the region weigh nothing.
template <class T, class A>
void SuperAddRows(const T* src, std::int32_t srcStep, std::int64_t first, std::int64_t count,
                  const SuperGeometry& g, A* acc) {
    const std::int64_t end = first + count < g.heightUsed ? first + count : g.heightUsed;
    const std::int64_t n = std::int64_t{g.widthUsed} * g.stride;
    for (std::int64_t r = first; r < end; ++r) {
        const T* s = SuperRow(src, srcStep, r);
        if (g.samples == g.stride) {
            for (std::int64_t i = 0; i < n; ++i)
                acc[i] = static_cast<A>(acc[i] + static_cast<A>(s[i]));
        } else {
            for (std::int64_t i = 0; i < n; i += g.stride) {
                for (std::int32_t k = 0; k < g.samples; ++k) {
                    acc[i + k] = static_cast<A>(acc[i + k] + static_cast<A>(s[i + k]));
                }
            }
        }
    }
}

// Adds row r with weight w (float accumulators), unless it lies past the region.
template <class T>
void SuperAddWeighted(const T* src, std::int32_t srcStep, std::int64_t r, double w,
                      const SuperGeometry& g, float* acc) {
    if (r >= g.heightUsed) return;
    const T* s = SuperRow(src, srcStep, r);
    const std::int64_t n = std::int64_t{g.widthUsed} * g.stride;
    for (std::int64_t i = 0; i < n; i += g.stride) {
        for (std::int32_t k = 0; k < g.samples; ++k) {
            acc[i + k] = static_cast<float>(static_cast<double>(acc[i + k]) +
                                            w * static_cast<double>(s[i + k]));
        }
    }
}

// Accumulator of column c for sample k, or 0 past the band.
template <class A>
A SuperAt(const A* acc, std::int64_t c, std::int32_t k, const SuperGeometry& g) {
    return c < g.widthUsed ? acc[c * g.stride + k] : A{0};
}

template <class T>
void SuperStore(T* d, double scale, double v) {
    if constexpr (std::is_same_v<T, float>) {
        *d = static_cast<float>(scale * v);
    } else {
        const double x = scale * v + 0.5;
        *d = x >= static_cast<double>(kSuperMax<T>) ? kSuperMax<T>
                                                    : static_cast<T>(static_cast<std::uint32_t>(x));
    }
}

// One request: the region, the destination, the ratios and the class.
template <class T>
struct SuperRequest {
    const T* src;
    T* dst;
    std::int32_t srcStep;
    std::int32_t dstStep;
    std::int32_t dstWidth;
    std::int32_t dstHeight;
    double xRatio;
    double yRatio;
    double scale;
    PrimSuperFractionClass fc;
    SuperGeometry g;

    T* DstRow(std::int32_t y) const {
        return reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(dst) +
                                    std::int64_t{y} * dstStep);
    }
};

template <class T, class A>
struct SuperCall : SuperRequest<T> {
    A* acc;
    PrimZeroFn* zero;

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

    // The vertical phase of every destination row, each followed by the horizontal one.
    void Run() const {
        const auto gy = static_cast<std::int64_t>(std::floor(yRatio));
        const double fy = yRatio - static_cast<double>(gy);
        const std::size_t bytes = sizeof(A) * static_cast<std::size_t>(g.widthUsed) * g.stride;
        std::int64_t r = 0;
        double o = fy;
        for (std::int32_t y = 0; y < dstHeight; ++y) {
            zero(acc, static_cast<std::int32_t>(bytes));
            if ((fc & PRIM_SUPER_FRAC_Y) == 0) {
                SuperAddRows(src, srcStep, r, gy, g, acc);
                r += gy;
            } else if constexpr (std::is_same_v<A, float>) {
                if (y == 0) {
                    SuperAddRows(src, srcStep, r, gy, g, acc);
                    r += gy;
                    o = fy;
                    SuperAddWeighted(src, srcStep, r, o, g, acc);
                } else {
                    const double t = 1.0 - o;
                    const auto n =
                        static_cast<std::int64_t>(std::floor((yRatio - t) + kSuperEpsilon));
                    o = (yRatio - t) - static_cast<double>(n);
                    if (t > kSuperEpsilon) SuperAddWeighted(src, srcStep, r, t, g, acc);
                    ++r;
                    SuperAddRows(src, srcStep, r, n, g, acc);
                    r += n;
                    if (o > kSuperEpsilon) SuperAddWeighted(src, srcStep, r, o, g, acc);
                }
            }
            Horizontal(DstRow(y));
        }
    }

    void Horizontal(T* d) const {
        const auto gx = static_cast<std::int64_t>(std::floor(xRatio));
        const double fx = xRatio - static_cast<double>(gx);
        for (std::int32_t k = 0; k < g.samples; ++k) {
            if ((fc & PRIM_SUPER_FRAC_X) == 0) {
                for (std::int64_t n = 0; n < dstWidth; ++n) {
                    if constexpr (std::is_same_v<A, float>) {
                        double s = 0.0;
                        for (std::int64_t c = n * gx; c < n * gx + gx; ++c)
                            s += SuperAt(acc, c, k, g);
                        SuperStore(d + n * g.stride + k, scale, static_cast<float>(s));
                    } else {
                        A s = 0;
                        for (std::int64_t c = n * gx; c < n * gx + gx; ++c)
                            s += SuperAt(acc, c, k, g);
                        SuperStore(d + n * g.stride + k, scale, static_cast<double>(s));
                    }
                }
                continue;
            }
            if constexpr (std::is_same_v<A, float>) {
                double s = 0.0;
                for (std::int64_t c = 0; c < gx; ++c) s += SuperAt(acc, c, k, g);
                s += fx * SuperAt(acc, gx, k, g);
                SuperStore(d + k, scale, static_cast<float>(s));
                double t = fx;
                std::int64_t p = gx;
                for (std::int64_t n = 1; n < dstWidth; ++n) {
                    const double v = 1.0 - t;
                    const auto e =
                        static_cast<std::int64_t>(std::floor((xRatio - v) + kSuperEpsilon));
                    t = (xRatio - v) - static_cast<double>(e);
                    s = v > kSuperEpsilon ? v * SuperAt(acc, p, k, g) : 0.0;
                    for (std::int64_t c = p + 1; c <= p + e; ++c) s += SuperAt(acc, c, k, g);
                    p += e + 1;
                    if (t > kSuperEpsilon) s += t * SuperAt(acc, p, k, g);
                    SuperStore(d + n * g.stride + k, scale, static_cast<float>(s));
                }
            }
        }
    }
};

// The kernel: buffer, rows, release. A fraction class outside 0..3 does nothing.
template <class T, PrimZeroFn* kZero>
PrimStatus SuperKernel(const T* src, T* dst, std::int32_t srcStep, std::int32_t dstStep,
                       std::int32_t widthUsed, std::int32_t dstWidth, std::int32_t dstHeight,
                       double xRatio, double yRatio, double scale, std::int32_t stride,
                       std::int32_t samples, PrimSuperFractionClass fc, std::int32_t heightUsed) {
    if (fc < PRIM_SUPER_WHOLE || fc > PRIM_SUPER_FRAC_XY) return PRIM_OK;
    const SuperGeometry g{widthUsed, heightUsed, stride, samples};
    const std::int64_t elements = std::int64_t{widthUsed} * stride;
    const bool integerWhole = fc == PRIM_SUPER_WHOLE && !std::is_same_v<T, float>;
    // Whole-ratio sums of up to max * xRatio * yRatio: 64 bits once that reaches 2^32.
    const bool wide =
        integerWhole && static_cast<double>(kSuperMax<T>) * xRatio * yRatio >= 4294967296.0;
    const std::int64_t bytes = elements * (wide ? 8 : 4);
    if (bytes > kSuperMaxBytes) return PRIM_ERR_NO_MEMORY;
    void* buffer = integerWhole
                       ? static_cast<void*>(prim_malloc_8u_b(static_cast<std::int32_t>(bytes)))
                       : static_cast<void*>(prim_malloc_32f(static_cast<std::int32_t>(elements)));
    if (buffer == nullptr) return PRIM_ERR_NO_MEMORY;
    if (!integerWhole) {
        SuperCall<T, float>{
            {src, dst, srcStep, dstStep, dstWidth, dstHeight, xRatio, yRatio, scale, fc, g},
            static_cast<float*>(buffer),
            kZero}
            .Run();
    } else if (wide) {
        SuperCall<T, std::uint64_t>{
            {src, dst, srcStep, dstStep, dstWidth, dstHeight, xRatio, yRatio, scale, fc, g},
            static_cast<std::uint64_t*>(buffer),
            kZero}
            .Run();
    } else {
        SuperCall<T, std::uint32_t>{
            {src, dst, srcStep, dstStep, dstWidth, dstHeight, xRatio, yRatio, scale, fc, g},
            static_cast<std::uint32_t*>(buffer),
            kZero}
            .Run();
    }
    prim_free(buffer);
    return PRIM_OK;
}

}  // namespace
}  // namespace prim::resize::ORVA_LEVEL_NS

// The nine kernels, the kernel table and the core of one level, over the
// reference kernels with the level's zero fill.
// A one-channel or four-sample kernel: `n` samples averaged, pixels n apart.
#define PRIM_SUPER_DEFINE_PIXEL_KERNEL(type, T, layout, n, suffix)                           \
    PrimStatus prim_resize_super_##type##_##layout##suffix(                                  \
        const T* s, T* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t dw, \
        std::int32_t dh, double xr, double yr, double sc, PrimSuperFractionClass fc,         \
        std::int32_t h) {                                                                    \
        return prim::resize::ORVA_LEVEL_NS::SuperKernel<T, prim_zero_32f##suffix>(           \
            s, d, ss, ds, w, dw, dh, xr, yr, sc, n, n, fc, h);                               \
    }

#define PRIM_SUPER_DEFINE_KERNELS(type, T, suffix)                                           \
    PRIM_SUPER_DEFINE_PIXEL_KERNEL(type, T, c1, 1, suffix)                                   \
    PRIM_SUPER_DEFINE_PIXEL_KERNEL(type, T, c4, 4, suffix)                                   \
    PrimStatus prim_resize_super_##type##_cn##suffix(                                        \
        const T* s, T* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t dw, \
        std::int32_t dh, double xr, double yr, double sc, std::int32_t ch,                   \
        PrimSuperFractionClass fc, std::int32_t h) {                                         \
        return prim::resize::ORVA_LEVEL_NS::SuperKernel<T, prim_zero_32f##suffix>(           \
            s, d, ss, ds, w, dw, dh, xr, yr, sc, ch, 3, fc, h);                              \
    }

#define PRIM_SUPER_DEFINE_KERNELS_32F(suffix) PRIM_SUPER_DEFINE_KERNELS(32f, float, suffix)

// The level's kernel table and its core over `table`.
#define PRIM_SUPER_DEFINE_TABLE(suffix)                                      \
    const PrimSuperKernelTable prim_super_kernels##suffix = {                \
        {prim_resize_super_8u_c1##suffix, prim_resize_super_8u_cn##suffix,   \
         prim_resize_super_8u_c4##suffix},                                   \
        {prim_resize_super_16u_c1##suffix, prim_resize_super_16u_cn##suffix, \
         prim_resize_super_16u_c4##suffix},                                  \
        {prim_resize_super_32f_c1##suffix, prim_resize_super_32f_cn##suffix, \
         prim_resize_super_32f_c4##suffix}};
#define PRIM_SUPER_DEFINE_CORE(suffix, table)                                                    \
    PrimStatus prim_resize_super_core##suffix(                                                   \
        const void* src, std::int32_t sw, std::int32_t sh, std::int32_t ss, std::int32_t rx,     \
        std::int32_t ry, std::int32_t rw, std::int32_t rh, void* dst, std::int32_t ds,           \
        std::int32_t dw, std::int32_t dh, double fx, double fy, std::int32_t ch, PrimLayout lay, \
        PrimSampleType type, std::int32_t planar) {                                              \
        return prim::resize::SuperCore(table, src, sw, sh, ss, rx, ry, rw, rh, dst, ds, dw, dh,  \
                                       fx, fy, ch, lay, type, planar);                           \
    }
#define PRIM_SUPER_DEFINE_TABLE_AND_CORE(suffix) \
    PRIM_SUPER_DEFINE_TABLE(suffix)              \
    PRIM_SUPER_DEFINE_CORE(suffix, prim_super_kernels##suffix)

// Level 0: the reference kernels.
#define PRIM_SUPER_DEFINE_LEVEL(suffix)                   \
    PRIM_SUPER_DEFINE_KERNELS(8u, std::uint8_t, suffix)   \
    PRIM_SUPER_DEFINE_KERNELS(16u, std::uint16_t, suffix) \
    PRIM_SUPER_DEFINE_KERNELS_32F(suffix)                 \
    PRIM_SUPER_DEFINE_TABLE_AND_CORE(suffix)
