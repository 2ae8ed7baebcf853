// Six-tap resize kernels shared by the level files: the weight builders, the
// scalar row filters and vertical combinations of levels 0 (double-precision
// sums) and 1 (single-precision sums), and the driver with its ring of six
// filtered rows that every level runs over its own row functions.
//
// Every step, offset and count here is in samples of the kernel's type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "childdriver/primitives/level_ns.h"
#include "childdriver/primitives/resize_sixtap_members.h"
#include "childdriver/primitives/resize_sixtap_table.h"

namespace prim::resize::ORVA_LEVEL_NS {
namespace {

// Own min and clamp: no standard-library template is shared between levels.
template <class V>
constexpr V SixTapMin(V a, V b) {
    return b < a ? b : a;
}
constexpr std::int32_t SixTapClamp(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// ---- weights ----

// Level 0: the taps in double precision, the sum of the unrounded weights.
inline void SixTapWeightsDouble(const float* v, std::int32_t count, float* w) {
    const float* t = prim_resize_sixtap_kernel_table;
    for (std::int32_t i = 0; i < count; ++i, w += 6) {
        double a = -2.0 - static_cast<double>(v[i]);
        double sum = 0.0;
        for (int j = 0; j < 6; ++j, a += 1.0) {
            double x = 0.0;
            if (a > -3.0 && a < 3.0) {
                const double c = (a < 0 ? -a : a) * 100.0;
                const auto k = static_cast<int>(c);
                x = t[k] + (c - k) * (static_cast<double>(t[k + 1]) - t[k]);
            }
            w[j] = static_cast<float>(x);
            sum += x;
        }
        for (int j = 0; j < 6; ++j) w[j] = static_cast<float>(w[j] / sum);
    }
}

// Level 1: single precision, taps outside (-3, 3) weigh 0, summed in order.
inline void SixTapWeightsSingle(const float* v, std::int32_t count, float* w) {
    const float* t = prim_resize_sixtap_kernel_table;
    for (std::int32_t i = 0; i < count; ++i, w += 6) {
        float a = -v[i] - 2.0f;
        float sum = 0.0f;
        for (int j = 0; j < 6; ++j) {
            float x = 0.0f;
            if (a > -3.0f && a < 3.0f) {
                const float c = (a < 0 ? -a : a) * 100.0f;
                const auto k = static_cast<int>(c);
                const float diff = t[k + 1] - t[k];
                const float prod = diff * (c - static_cast<float>(k));
                x = prod + t[k];
            }
            w[j] = x;
            sum += x;
            a = a + 1.0f;
        }
        for (int j = 0; j < 6; ++j) w[j] = w[j] / sum;
    }
}

// ---- horizontal row filters ----

// Which columns a border-aware filter may read: lo is the leftmost tap
// column (no limit for a left margin of 2 or more), hi the rightmost.
struct SixTapSpan {
    std::int32_t lo;
    std::int32_t hi;

    // "No limit": far left of any column, with room to subtract from.
    static constexpr std::int32_t kUnlimited = std::numeric_limits<std::int32_t>::min() / 2;

    static SixTapSpan Of(std::int32_t left, std::int32_t right) {
        return {left == 0 ? 0 : left == 1 ? -1 : kUnlimited, right - 1};
    }
};

// The phases of a border-aware filter over output columns [0, n): the
// left-border columns [0, leftEnd), the interior [leftEnd, interiorEnd) with
// no tap outside the readable span, and the right-border columns after it.
// Base columns never decrease, so each phase is one run.
struct SixTapPhases {
    std::int32_t leftEnd;
    std::int32_t interiorEnd;

    // cols[k] = base column x p samples.
    static SixTapPhases Of(const std::int32_t* cols, std::int32_t p, std::int32_t n,
                           std::int32_t left, std::int32_t right) {
        // Left-border columns: x = 0 when L is 0 or 1, x = 1 when L is 0.
        const std::int64_t leftLimit = left == 0 ? 2 : left == 1 ? 1 : 0;
        const std::int64_t rightLimit = std::int64_t{right} - 3;  // interior while x < R - 3
        std::int32_t k = 0;
        while (k < n && cols[k] < leftLimit * p) ++k;
        const std::int32_t leftEnd = k;
        while (k < n && cols[k] < rightLimit * p) ++k;
        return {leftEnd, k};
    }
};

// The six tap offsets (in samples) of a column with base x, clamped to span.
inline void SixTapClampedTaps(std::int32_t x, std::int32_t p, SixTapSpan span, std::int32_t* at) {
    for (int j = 0; j < 6; ++j) at[j] = SixTapClamp(x + j - 2, span.lo, span.hi) * p;
}

// Levels 0 and 1: one sample at a time, products and partial sums in Acc
// (double at level 0, float at level 1). Border-aware filters add from tap 0,
// filters without borders from tap 5. p is the pixel stride in samples, q the
// samples filtered per pixel (floats per output pixel).
template <class Acc>
struct SixTapScalarRows {
    template <class T>
    static float SumUp(const T* s, const std::int32_t* at, std::int32_t c, const float* w) {
        Acc a = static_cast<Acc>(w[0]) * static_cast<Acc>(s[at[0] + c]);
        for (int j = 1; j < 6; ++j) a = a + static_cast<Acc>(w[j]) * static_cast<Acc>(s[at[j] + c]);
        return static_cast<float>(a);
    }
    template <class T>
    static float SumDown(const T* s, std::int32_t e, std::int32_t p, std::int32_t c,
                         const float* w) {
        Acc a = static_cast<Acc>(w[5]) * static_cast<Acc>(s[e + 3 * p + c]);
        for (int j = 4; j >= 0; --j) {
            a = a + static_cast<Acc>(w[j]) * static_cast<Acc>(s[e + (j - 2) * p + c]);
        }
        return static_cast<float>(a);
    }

    template <class T>
    static void Border(const T* s, std::int32_t p, std::int32_t q, const std::int32_t* cols,
                       const float* w, float* out, std::int32_t n, std::int32_t left,
                       std::int32_t right) {
        if (n <= 0) return;
        const SixTapSpan span = SixTapSpan::Of(left, right);
        const SixTapPhases ph = SixTapPhases::Of(cols, p, n, left, right);
        for (std::int32_t k = 0; k < n; ++k, w += 6, out += q) {
            std::int32_t at[6];
            if (k >= ph.leftEnd && k < ph.interiorEnd) {
                for (int j = 0; j < 6; ++j) at[j] = cols[k] + (j - 2) * p;
            } else {
                SixTapClampedTaps(cols[k] / p, p, span, at);
            }
            for (std::int32_t c = 0; c < q; ++c) out[c] = SumUp(s, at, c, w);
        }
    }

    template <class T>
    static void NoBorder(const T* s, std::int32_t p, std::int32_t q, const std::int32_t* cols,
                         const float* w, float* out, std::int32_t n) {
        for (std::int32_t k = 0; k < n; ++k, w += 6, out += q) {
            for (std::int32_t c = 0; c < q; ++c) out[c] = SumDown(s, cols[k], p, c, w);
        }
    }
};

// ---- vertical combinations ----

// The 8u or 16u sample of a vertical sum: floor(S + 0.5000001) clamped to
// the sample range; the comparisons come first, so no out-of-range value is
// ever converted.
template <class T>
T SixTapRound(double s) {
    constexpr double kMax = sizeof(T) == 1 ? 255.0 : 65535.0;
    const double r = s + 0.5000001;
    if (!(r >= 1.0)) return 0;
    if (r >= kMax) return static_cast<T>(kMax);
    return static_cast<T>(static_cast<std::int32_t>(r));
}

// Levels 0 and 1: the six products added in buffer order in Acc; 8u and 16u
// then rounded in double precision. kAlpha: three floats per pixel into
// four-sample pixels whose fourth sample is neither read nor written.
template <class Acc>
struct SixTapScalarCombine {
    static Acc Sum(std::int32_t i, const float* w, const float* const* b) {
        Acc a = static_cast<Acc>(b[0][i]) * static_cast<Acc>(w[0]);
        for (int j = 1; j < 6; ++j) a = a + static_cast<Acc>(b[j][i]) * static_cast<Acc>(w[j]);
        return a;
    }
    template <class T>
    static T Convert(Acc s) {
        if constexpr (sizeof(T) == 4) {
            return static_cast<float>(s);
        } else {
            return SixTapRound<T>(static_cast<double>(s));
        }
    }
    template <class T, bool kAlpha>
    static void Rows(T* d, std::int32_t count, const float* w, const float* const* b) {
        if constexpr (kAlpha) {
            for (std::int32_t p = 0; p < count; ++p) {
                for (std::int32_t c = 0; c < 3; ++c)
                    d[4 * p + c] = Convert<T>(Sum(3 * p + c, w, b));
            }
        } else {
            for (std::int32_t i = 0; i < count; ++i) d[i] = Convert<T>(Sum(i, w, b));
        }
    }
};

// The row functions of levels 0 and 1 for one sample type.
template <class Acc, class T>
struct SixTapScalarLevel {
    template <int Q>
    static void Border(const T* s, std::int32_t p, const std::int32_t* c, const float* w, float* o,
                       std::int32_t n, std::int32_t l, std::int32_t r) {
        SixTapScalarRows<Acc>::Border(s, p, Q, c, w, o, n, l, r);
    }
    template <int Q>
    static void NoBorder(const T* s, std::int32_t p, const std::int32_t* c, const float* w,
                         float* o, std::int32_t n) {
        SixTapScalarRows<Acc>::NoBorder(s, p, Q, c, w, o, n);
    }
    template <bool kAlpha>
    static void Combine(T* d, std::int32_t n, const float* w, const float* b0, const float* b1,
                        const float* b2, const float* b3, const float* b4, const float* b5) {
        const float* const b[6] = {b0, b1, b2, b3, b4, b5};
        SixTapScalarCombine<Acc>::template Rows<T, kAlpha>(d, n, w, b);
    }
};

// ---- the driver ----

// The functions of one level and sample type that a driver calls. Ops has
// static members HC1, HC3, HC4 (border-aware filters), NC1, NC3, NC4
// (without borders), V, VAlpha (vertical combinations) and Copy.
template <class T, class Ops, bool kBorder>
struct SixTapDriver {
    const T* src;
    std::int32_t srcStep;
    const std::int32_t* cols;
    const float* colW;
    std::int32_t width;
    std::int32_t left, right, bottom;
    std::int32_t stride;  // pixel stride of the three-sample filter
    std::int32_t layout;  // 1 (one channel), 3 or 4

    std::int32_t Floats() const { return width * layout; }

    void Filter(std::int32_t r, float* buf) const {
        const T* row = src + static_cast<std::ptrdiff_t>(r) * srcStep;
        if constexpr (kBorder) {
            if (layout == 1) {
                Ops::HC1(row, cols, colW, buf, width, left, right);
            } else if (layout == 3) {
                Ops::HC3(row, stride, cols, colW, buf, width, left, right);
            } else {
                Ops::HC4(row, cols, colW, buf, width, left, right);
            }
        } else {
            if (layout == 1) {
                Ops::NC1(row, cols, colW, buf, width);
            } else if (layout == 3) {
                Ops::NC3(row, stride, cols, colW, buf, width);
            } else {
                Ops::NC4(row, cols, colW, buf, width);
            }
        }
    }
    void Copy(const float* from, float* to) const { Ops::Copy(from, to, Floats()); }

    // ring[0..5] from oldest to newest; ring[0] is free after start-up.
    void StartUp(float* const* ring, std::int32_t top) const {
        if constexpr (kBorder) {
            Filter(0, ring[3]);
            if (bottom == 1) {
                Copy(ring[3], ring[4]);
                Copy(ring[3], ring[5]);
            } else if (bottom == 2) {
                Filter(1, ring[4]);
                Copy(ring[4], ring[5]);
            } else {
                Filter(1, ring[4]);
                Filter(2, ring[5]);
            }
            if (top == 0) {
                Copy(ring[3], ring[1]);
                Copy(ring[3], ring[2]);
            } else if (top == 1) {
                Filter(-1, ring[2]);
                Copy(ring[2], ring[1]);
            } else {
                Filter(-2, ring[1]);
                Filter(-1, ring[2]);
            }
        } else {
            for (std::int32_t r = -2; r <= 2; ++r) Filter(r, ring[r + 3]);
        }
    }

    // Brings the window of base row k into the ring after an advance of d
    // rows (single-step mode advances by one row; any other advance is done
    // as the general mode does it).
    void Advance(float** ring, std::int32_t k, std::int32_t d, bool singleStep) const {
        if (kBorder && singleStep && d == 1) {
            float* fresh = ring[0];
            if (k + 3 <= bottom - 1) {
                Filter(k + 3, fresh);
            } else {
                Copy(ring[5], fresh);
            }
            for (int j = 0; j < 5; ++j) ring[j] = ring[j + 1];
            ring[5] = fresh;
            return;
        }
        const std::int32_t m = SixTapMin(d, std::int32_t{6});
        float* taken[6];
        for (int j = 0; j < m; ++j) taken[j] = ring[j];
        for (int j = 0; j < 6 - m; ++j) ring[j] = ring[j + m];
        // Newest first: row k + 3 into the last slot, down to row k + 4 - m.
        for (int j = 0; j < m; ++j) {
            std::int32_t r = k + 3 - j;
            if constexpr (kBorder) r = SixTapMin(r, bottom - 1);
            float* buf = taken[j];
            Filter(r, buf);
            ring[5 - j] = buf;
        }
    }

    void Run(T* dst, std::int32_t dstStep, std::int32_t height, const std::int32_t* rowOffsets,
             const float* rowW, float* const* buffers, std::int32_t top, bool singleStep,
             bool alpha) const {
        float* ring[6];
        for (int j = 0; j < 6; ++j) ring[j] = buffers[j];
        StartUp(ring, top);
        std::int32_t previous = -1;
        for (std::int32_t i = 0; i < height; ++i) {
            // A zero step leaves one stored row: every base row reads it.
            const std::int32_t k = srcStep == 0 ? 0 : rowOffsets[i] / srcStep;
            const std::int32_t d = k - previous;
            if (d != 0) Advance(ring, k, d, singleStep);
            previous = k;
            T* out = dst + static_cast<std::ptrdiff_t>(i) * dstStep;
            const float* w = rowW + 6 * static_cast<std::ptrdiff_t>(i);
            if (alpha) {
                Ops::VAlpha(out, width, w, ring[0], ring[1], ring[2], ring[3], ring[4], ring[5]);
            } else {
                Ops::V(out, Floats(), w, ring[0], ring[1], ring[2], ring[3], ring[4], ring[5]);
            }
        }
    }
};

// One driver call: c1 drivers pass layout 1; pixel-order drivers their
// channel count and layout (3 with 3 or 4 channels, or 4 with 4).
template <class T, class Ops, bool kBorder>
void SixTapDrive(const void* s, void* d, std::int32_t ss, std::int32_t ds, std::int32_t width,
                 std::int32_t height, const std::int32_t* rowOffsets, const std::int32_t* cols,
                 const float* rowW, const float* colW, float* b1, float* b2, float* b3, float* b4,
                 float* b5, float* b6, std::int32_t left, std::int32_t top, std::int32_t right,
                 std::int32_t bottom, std::int32_t singleStep, std::int32_t channels,
                 std::int32_t layout) {
    const std::int32_t q = layout == 3 || layout == 4 ? layout : 1;
    const SixTapDriver<T, Ops, kBorder> driver{
        static_cast<const T*>(s), ss, cols, colW, width, left, right, bottom,
        q == 3 ? channels : q,    q};
    float* const buffers[6] = {b1, b2, b3, b4, b5, b6};
    driver.Run(static_cast<T*>(d), ds, height, rowOffsets, rowW, buffers, top, singleStep != 0,
               q != 1 && channels != q);
}

}  // namespace
}  // namespace prim::resize::ORVA_LEVEL_NS

// ---- named members of a level ----

// The 24 row functions of one sample type from a row implementation Impl with
// static templates Border<Q>, NoBorder<Q> (Q = 1, 3, 4; p the pixel stride)
// and Combine<kAlpha>.
#define PRIM_RESIZE_DEFINE_SIXTAP_ROWS(type, T, suffix, Impl)                                    \
    void prim_resize_sixtap_hrow_##type##_c1##suffix(const T* s, const std::int32_t* c,          \
                                                     const float* w, float* o, std::int32_t n,   \
                                                     std::int32_t l, std::int32_t r) {           \
        Impl::template Border<1>(s, 1, c, w, o, n, l, r);                                        \
    }                                                                                            \
    void prim_resize_sixtap_hrow_##type##_c3##suffix(                                            \
        const T* s, std::int32_t p, const std::int32_t* c, const float* w, float* o,             \
        std::int32_t n, std::int32_t l, std::int32_t r) {                                        \
        Impl::template Border<3>(s, p, c, w, o, n, l, r);                                        \
    }                                                                                            \
    void prim_resize_sixtap_hrow_##type##_c4##suffix(const T* s, const std::int32_t* c,          \
                                                     const float* w, float* o, std::int32_t n,   \
                                                     std::int32_t l, std::int32_t r) {           \
        Impl::template Border<4>(s, 4, c, w, o, n, l, r);                                        \
    }                                                                                            \
    void prim_resize_sixtap_hrow_noborder_##type##_c1##suffix(                                   \
        const T* s, const std::int32_t* c, const float* w, float* o, std::int32_t n) {           \
        Impl::template NoBorder<1>(s, 1, c, w, o, n);                                            \
    }                                                                                            \
    void prim_resize_sixtap_hrow_noborder_##type##_c3##suffix(                                   \
        const T* s, std::int32_t p, const std::int32_t* c, const float* w, float* o,             \
        std::int32_t n) {                                                                        \
        Impl::template NoBorder<3>(s, p, c, w, o, n);                                            \
    }                                                                                            \
    void prim_resize_sixtap_hrow_noborder_##type##_c4##suffix(                                   \
        const T* s, const std::int32_t* c, const float* w, float* o, std::int32_t n) {           \
        Impl::template NoBorder<4>(s, 4, c, w, o, n);                                            \
    }                                                                                            \
    void prim_resize_sixtap_vcomb_##type##suffix(                                                \
        T* d, std::int32_t n, const float* w, const float* b0, const float* b1, const float* b2, \
        const float* b3, const float* b4, const float* b5) {                                     \
        Impl::template Combine<false>(d, n, w, b0, b1, b2, b3, b4, b5);                          \
    }                                                                                            \
    void prim_resize_sixtap_vcomb_##type##_alpha##suffix(                                        \
        T* d, std::int32_t n, const float* w, const float* b0, const float* b1, const float* b2, \
        const float* b3, const float* b4, const float* b5) {                                     \
        Impl::template Combine<true>(d, n, w, b0, b1, b2, b3, b4, b5);                           \
    }

// The functions the drivers of one sample type call, by their names.
#define PRIM_RESIZE_SIXTAP_OPS(type, T, suffix)                                            \
    struct SixTapOps_##type {                                                              \
        static constexpr auto& HC1 = prim_resize_sixtap_hrow_##type##_c1##suffix;          \
        static constexpr auto& HC3 = prim_resize_sixtap_hrow_##type##_c3##suffix;          \
        static constexpr auto& HC4 = prim_resize_sixtap_hrow_##type##_c4##suffix;          \
        static constexpr auto& NC1 = prim_resize_sixtap_hrow_noborder_##type##_c1##suffix; \
        static constexpr auto& NC3 = prim_resize_sixtap_hrow_noborder_##type##_c3##suffix; \
        static constexpr auto& NC4 = prim_resize_sixtap_hrow_noborder_##type##_c4##suffix; \
        static constexpr auto& V = prim_resize_sixtap_vcomb_##type##suffix;                \
        static constexpr auto& VAlpha = prim_resize_sixtap_vcomb_##type##_alpha##suffix;   \
        static void Copy(const float* s, float* d, std::int32_t n) {                       \
            prim_copy_32f##suffix(s, d, n);                                                \
        }                                                                                  \
    };

// The four drivers of one sample type over its named row functions.
#define PRIM_RESIZE_DEFINE_SIXTAP_DRIVERS_TYPE(type, T, suffix)                                    \
    namespace {                                                                                    \
    PRIM_RESIZE_SIXTAP_OPS(type, T, suffix)                                                        \
    }                                                                                              \
    void prim_resize_sixtap_##type##_cn##suffix(                                                   \
        const void* s, void* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t h,  \
        const std::int32_t* r, const std::int32_t* c, const float* rw, const float* cw, float* b1, \
        float* b2, float* b3, float* b4, float* b5, float* b6, std::int32_t left,                  \
        std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t single,            \
        std::int32_t ch, PrimLayout lay) {                                                         \
        prim::resize::ORVA_LEVEL_NS::SixTapDrive<T, SixTapOps_##type, true>(                       \
            s, d, ss, ds, w, h, r, c, rw, cw, b1, b2, b3, b4, b5, b6, left, top, right, bottom,    \
            single, ch, lay);                                                                      \
    }                                                                                              \
    void prim_resize_sixtap_##type##_c1##suffix(                                                   \
        const void* s, void* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t h,  \
        const std::int32_t* r, const std::int32_t* c, const float* rw, const float* cw, float* b1, \
        float* b2, float* b3, float* b4, float* b5, float* b6, std::int32_t left,                  \
        std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t single,            \
        std::int32_t, PrimLayout) {                                                                \
        prim::resize::ORVA_LEVEL_NS::SixTapDrive<T, SixTapOps_##type, true>(                       \
            s, d, ss, ds, w, h, r, c, rw, cw, b1, b2, b3, b4, b5, b6, left, top, right, bottom,    \
            single, 1, 1);                                                                         \
    }                                                                                              \
    void prim_resize_sixtap_noborder_##type##_cn##suffix(                                          \
        const void* s, void* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t h,  \
        const std::int32_t* r, const std::int32_t* c, const float* rw, const float* cw, float* b1, \
        float* b2, float* b3, float* b4, float* b5, float* b6, std::int32_t ch, PrimLayout lay) {  \
        prim::resize::ORVA_LEVEL_NS::SixTapDrive<T, SixTapOps_##type, false>(                      \
            s, d, ss, ds, w, h, r, c, rw, cw, b1, b2, b3, b4, b5, b6, 0, 0, 0, 0, 0, ch, lay);     \
    }                                                                                              \
    void prim_resize_sixtap_noborder_##type##_c1##suffix(                                          \
        const void* s, void* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t h,  \
        const std::int32_t* r, const std::int32_t* c, const float* rw, const float* cw, float* b1, \
        float* b2, float* b3, float* b4, float* b5, float* b6, std::int32_t, PrimLayout) {         \
        prim::resize::ORVA_LEVEL_NS::SixTapDrive<T, SixTapOps_##type, false>(                      \
            s, d, ss, ds, w, h, r, c, rw, cw, b1, b2, b3, b4, b5, b6, 0, 0, 0, 0, 0, 1, 1);        \
    }

// Every row function and driver of a level; RowsImpl<T> is its row implementation.
#define PRIM_RESIZE_DEFINE_SIXTAP_LEVEL(suffix, RowsImpl)                               \
    PRIM_RESIZE_DEFINE_SIXTAP_ROWS(8u, std::uint8_t, suffix, RowsImpl<std::uint8_t>)    \
    PRIM_RESIZE_DEFINE_SIXTAP_ROWS(16u, std::uint16_t, suffix, RowsImpl<std::uint16_t>) \
    PRIM_RESIZE_DEFINE_SIXTAP_ROWS(32f, float, suffix, RowsImpl<float>)                 \
    PRIM_RESIZE_DEFINE_SIXTAP_DRIVERS_TYPE(8u, std::uint8_t, suffix)                    \
    PRIM_RESIZE_DEFINE_SIXTAP_DRIVERS_TYPE(16u, std::uint16_t, suffix)                  \
    PRIM_RESIZE_DEFINE_SIXTAP_DRIVERS_TYPE(32f, float, suffix)
