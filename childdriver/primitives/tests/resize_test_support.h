// Helpers of the resize tests: one-channel planes with a row gap (top-down or
// bottom-up), the entries of every level, and an independent computation of
// the nearest, linear and cubic results from the positions and formulas the
// resize defines.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "childdriver/primitives/prim_dispatch.h"
#include "childdriver/primitives/prim_memory.h"
#include "childdriver/primitives/prim_types.h"

namespace resize_test {

// Counts the library's heap requests and fails the one numbered failAt.
struct CountingHeap {
    static inline int requests = 0;
    static inline int live = 0;
    static inline int failAt = 0;
    static void* Allocate(std::size_t n) {
        if (++requests == failAt) return nullptr;
        ++live;
        return std::malloc(n);
    }
    static void Free(void* p) {
        if (p != nullptr) --live;
        std::free(p);
    }
};

inline const PrimAllocHooks kCountingHooks{&CountingHeap::Allocate, &std::calloc, &std::realloc, &CountingHeap::Free};

// A plane of `width` x `height` samples, rows `pitch` samples apart. With
// bottomUp the rows are stored last to first and the step is negative.
template <class T>
class Plane {
public:
    Plane(std::int32_t width, std::int32_t height, std::int32_t pad = 3, bool bottomUp = false)
        : width_(width), height_(height), pitch_(width + pad), bottomUp_(bottomUp),
          data_(static_cast<std::size_t>(pitch_) * height, T{}) {}

    T* Origin() { return data_.data() + (bottomUp_ ? static_cast<std::ptrdiff_t>(pitch_) * (height_ - 1) : 0); }
    const T* Origin() const { return const_cast<Plane*>(this)->Origin(); }
    std::int32_t Step() const { return (bottomUp_ ? -pitch_ : pitch_) * static_cast<std::int32_t>(sizeof(T)); }
    PrimSize Size() const { return {width_, height_}; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }

    T& At(std::int32_t x, std::int32_t y) {
        return Origin()[static_cast<std::ptrdiff_t>(y) * (bottomUp_ ? -pitch_ : pitch_) + x];
    }
    T At(std::int32_t x, std::int32_t y) const { return const_cast<Plane*>(this)->At(x, y); }

    // Every sample, gaps included.
    const std::vector<T>& Storage() const { return data_; }

    void Fill(T value) { std::fill(data_.begin(), data_.end(), value); }
    void Random(std::uint32_t seed, std::uint32_t maxValue) {
        std::mt19937 rng(seed);
        for (T& v : data_) v = static_cast<T>(rng() % (maxValue + 1));
    }

private:
    std::int32_t width_, height_, pitch_;
    bool bottomUp_;
    std::vector<T> data_;
};

// The entry of `level` for T on raw arguments.
template <class T>
PrimStatus ResizeRaw(int level, const T* src, PrimSize srcSize, std::int32_t srcStep, PrimRect roi, T* dst,
                     std::int32_t dstStep, PrimSize dstSize, double fx, double fy, PrimInterpolation kind) {
    if constexpr (sizeof(T) == 1) {
        return prim_dispatch_table.resize_8u_c1[level](src, srcSize, srcStep, roi, dst, dstStep, dstSize, fx, fy, kind);
    } else {
        return prim_dispatch_table.resize_16u_c1[level](src, srcSize, srcStep, roi, dst, dstStep, dstSize, fx, fy, kind);
    }
}

template <class T>
PrimStatus Resize(int level, const Plane<T>& src, PrimRect roi, Plane<T>& dst, double fx, double fy,
                  PrimInterpolation kind) {
    return ResizeRaw(level, src.Origin(), src.Size(), src.Step(), roi, dst.Origin(), dst.Step(), dst.Size(), fx, fy,
                     kind);
}

// ---- independent computation ----

// Source positions of one axis: (i + 0.5) / f for nearest, corners aligned
// otherwise, accumulated in double as the resize does.
inline std::vector<double> Positions(double f, std::int32_t extent, std::int32_t count, bool nearest) {
    std::vector<double> p(count);
    const double step = nearest ? 1.0 / f : (f * extent > 1.0 ? (extent - 1) / (f * extent - 1.0) : 0.0);
    double x = nearest ? 0.5 / f : 0.0;
    for (std::int32_t i = 0; i < count; ++i, x += step) p[i] = x;
    return p;
}

struct Tap {
    std::int32_t k;  // absolute index in the image
    double frac;     // linear: weight of k + 1; cubic: t
};

// Linear taps: k and k + 1, moved back at the image's last sample.
inline Tap LinearTap(double p, std::int32_t origin, std::int32_t imageExtent) {
    std::int32_t k = origin + static_cast<std::int32_t>(std::trunc(p + 1e-7));
    if (k == imageExtent - 1) return {k - 1, 1.0};
    return {k, p - (k - origin)};
}

// Cubic taps k - 1 .. k + 2, kept inside the image.
inline Tap CubicTap(double p, std::int32_t origin, std::int32_t imageExtent) {
    const std::int32_t rel = static_cast<std::int32_t>(std::trunc(p + 1e-7));
    std::int32_t k = origin + rel;
    if (k == imageExtent - 1) return {k - 2, 2.0};
    if (k == 0) {
        k += 1;
    } else if (k == imageExtent - 2) {
        k -= 1;
    }
    return {k, static_cast<float>(p - (k - origin))};
}

inline double Cubic(double f0, double f1, double f2, double f3, double t, bool roundC3) {
    const double c1 = t + 1.0;
    const double c2 = t * c1 * 0.5;
    double c3 = (t - 1.0) * c2 / 3.0;
    if (roundC3) c3 = static_cast<float>(c3);
    const double d1 = f1 - f0;
    const double d2 = (f2 - f1) - d1;
    const double d3 = (f3 - f2 - f2 + f1) - d2;
    return f0 + c1 * d1 + c2 * d2 + c3 * d3;
}

// The expected destination of an 8u or 16u one-channel resize of the
// (already clipped) region into outW x outH.
template <class T>
Plane<T> Expected(const Plane<T>& src, PrimRect roi, std::int32_t outW, std::int32_t outH, double fx, double fy,
                  PrimInterpolation kind) {
    Plane<T> out(outW, outH, 0);
    const bool nearest = kind == PRIM_INTER_NEAREST;
    const std::vector<double> px = Positions(fx, roi.width, outW, nearest);
    const std::vector<double> py = Positions(fy, roi.height, outH, nearest);
    const double maxValue = sizeof(T) == 1 ? 255.0 : 65535.0;
    for (std::int32_t i = 0; i < outH; ++i) {
        for (std::int32_t j = 0; j < outW; ++j) {
            if (nearest) {
                // A position at or past the image's end takes its last sample.
                const auto x = std::min(roi.x + static_cast<std::int32_t>(std::trunc(px[j] + 1e-7)), src.Width() - 1);
                const auto y = std::min(roi.y + static_cast<std::int32_t>(std::trunc(py[i] + 1e-7)), src.Height() - 1);
                out.At(j, i) = src.At(x, y);
            } else if (kind == PRIM_INTER_LINEAR) {
                const Tap cx = LinearTap(px[j], roi.x, src.Width());
                const Tap cy = LinearTap(py[i], roi.y, src.Height());
                const std::uint32_t w1 = cx.frac == 1.0 ? 16384 : static_cast<std::uint32_t>(std::trunc(cx.frac * 16384 + 1e-7));
                const std::uint32_t wy = cy.frac == 1.0 ? 16384 : static_cast<std::uint32_t>(std::trunc(cy.frac * 16384 + 1e-7));
                std::uint32_t h[2];
                for (int r = 0; r < 2; ++r) {
                    const std::uint32_t a = src.At(cx.k, cy.k + r), b = src.At(cx.k + 1, cy.k + r);
                    h[r] = sizeof(T) == 1 ? (a * (16384 - w1) + b * w1 + 128) >> 8
                                          : (a * (16384 - w1) + b * w1 + 8192) >> 14;
                }
                out.At(j, i) = static_cast<T>(sizeof(T) == 1 ? (h[0] * (16384 - wy) + h[1] * wy + 524288) >> 20
                                                             : (h[0] * (16384 - wy) + h[1] * wy + 8192) >> 14);
            } else {
                const Tap cx = CubicTap(px[j], roi.x, src.Width());
                const Tap cy = CubicTap(py[i], roi.y, src.Height());
                float h[4];
                for (int r = 0; r < 4; ++r) {
                    const std::int32_t y = cy.k - 1 + r;
                    h[r] = static_cast<float>(Cubic(src.At(cx.k - 1, y), src.At(cx.k, y), src.At(cx.k + 1, y),
                                                    src.At(cx.k + 2, y), static_cast<float>(cx.frac), false));
                }
                double v = Cubic(h[0], h[1], h[2], h[3], static_cast<float>(cy.frac), true) + 0.5000001;
                v = std::min(std::max(v, 0.0), maxValue);
                out.At(j, i) = static_cast<T>(static_cast<std::int32_t>(v));
            }
        }
    }
    return out;
}

}  // namespace resize_test
