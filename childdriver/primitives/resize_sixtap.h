// Six-tap resize kernels of one processor level: the weight builders, the
// horizontal row filters, the vertical combinations and the drivers with
// their ring of six filtered rows. Level 0 sums in double precision; the
// other levels in single precision, each with its own weight builder.
#pragma once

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
            const float d = a;
            if (d > -3.0f && d < 3.0f) {
                const float c = (d < 0 ? -d : d) * 100.0f;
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

// Levels 2 to 4: the distance clamped to 3 (the table's zero past the end
// weighs it), summed in the order 0, 1, 3, 2, 4, 5.
inline void SixTapWeightsClamped(const float* v, std::int32_t count, float* w, const float* t) {
    for (std::int32_t i = 0; i < count; ++i, w += 6) {
        const float a = -v[i] - 2.0f;
        for (int j = 0; j < 6; ++j) {
            const float d = a + static_cast<float>(j);
            const float c = SixTapMin(d < 0 ? -d : d, 3.0f) * 100.0f;
            const auto k = static_cast<int>(c);
            const float frac = c - static_cast<float>(k);
            const float prod = frac * (t[k + 1] - t[k]);
            w[j] = prod + t[k];
        }
        float sum = 0.0f;
        sum += w[0];
        sum += w[1];
        sum += w[3];
        sum += w[2];
        sum += w[4];
        sum += w[5];
        for (int j = 0; j < 6; ++j) w[j] = w[j] / sum;
    }
}

// Precision of the sums: double at level 0, single elsewhere.
template <class Acc>
struct SixTap {
    // One horizontally filtered row: n output pixels of q floats, taps at
    // stride p samples. kBorder: taps are kept inside [lo, right - 1], summed
    // from the left; otherwise read as they are and summed from the right.
    template <class T, bool kBorder>
    static void Row(const T* s, std::int32_t p, std::int32_t q, const std::int32_t* cols,
                    const float* w, float* out, std::int32_t n, std::int32_t left,
                    std::int32_t right) {
        const std::int32_t lo = left == 0   ? 0
                                : left == 1 ? -1
                                            : std::numeric_limits<std::int32_t>::min() / 2;
        const std::int32_t hi = right - 1;
        for (std::int32_t k = 0; k < n; ++k, w += 6, out += q) {
            const std::int32_t x = cols[k] / p;
            std::int32_t at[6];
            for (int j = 0; j < 6; ++j) {
                std::int32_t tj = x + j - 2;
                if constexpr (kBorder) tj = SixTapClamp(tj, lo, hi);
                at[j] = tj * p;
            }
            for (std::int32_t c = 0; c < q; ++c) {
                Acc sum;
                if constexpr (kBorder) {
                    sum = static_cast<Acc>(w[0]) * static_cast<Acc>(s[at[0] + c]);
                    for (int j = 1; j < 6; ++j)
                        sum += static_cast<Acc>(w[j]) * static_cast<Acc>(s[at[j] + c]);
                } else {
                    sum = static_cast<Acc>(w[5]) * static_cast<Acc>(s[at[5] + c]);
                    for (int j = 4; j >= 0; --j)
                        sum += static_cast<Acc>(w[j]) * static_cast<Acc>(s[at[j] + c]);
                }
                out[c] = static_cast<float>(sum);
            }
        }
    }

    template <class T>
    static T Convert(Acc sum) {
        if constexpr (sizeof(T) == 4) {
            return static_cast<float>(sum);
        } else {
            constexpr Acc kMax = sizeof(T) == 1 ? 255 : 65535;
            // About one half: 0.5000001 in double, 0x3F000002 in single.
            const Acc r = sum + (sizeof(Acc) == 8 ? Acc(0.5000001) : Acc(0.50000012f));
            if (!(r >= 0)) return 0;
            if (r >= kMax) return static_cast<T>(kMax);
            return static_cast<T>(static_cast<std::int32_t>(r));
        }
    }

    // One destination row from six filtered rows. kAlpha: packed three-float
    // pixels into four-sample pixels whose fourth sample is left alone.
    template <class T, bool kAlpha>
    static void Combine(T* d, std::int32_t count, const float* w, const float* const* b) {
        const std::int32_t samples = kAlpha ? 3 * count : count;
        for (std::int32_t i = 0; i < samples; ++i) {
            Acc sum = static_cast<Acc>(b[0][i]) * static_cast<Acc>(w[0]);
            for (int j = 1; j < 6; ++j) sum += static_cast<Acc>(b[j][i]) * static_cast<Acc>(w[j]);
            d[kAlpha ? (i / 3) * 4 + i % 3 : i] = Convert<T>(sum);
        }
    }

    // The driver: keeps the six filtered rows the destination row needs,
    // each source row filtered once while it stays in the window; edge rows
    // (border drivers) are the image's first or last row, held once and
    // handed to the combination as often as the window repeats it.
    template <class T, bool kBorder>
    static void Drive(const void* src, void* dst, std::int32_t srcStep, std::int32_t dstStep,
                      std::int32_t width, std::int32_t height, const std::int32_t* rowOffsets,
                      const std::int32_t* cols, const float* rowW, const float* colW,
                      float* const* buffers, std::int32_t left, std::int32_t top,
                      std::int32_t right, std::int32_t bottom, std::int32_t channels,
                      PrimLayout layout) {
        const T* s = static_cast<const T*>(src);
        T* d = static_cast<T*>(dst);
        const bool pixelOrder = layout == 3 || layout == 4;
        const std::int32_t q = pixelOrder ? layout : 1;
        const std::int32_t p = layout == 3 ? channels : q;
        const bool alpha = pixelOrder && channels != layout;
        const std::int32_t firstRow = kBorder ? -SixTapMin(top, 2) : -2;
        std::int32_t held[6];
        bool valid[6] = {};
        for (std::int32_t i = 0; i < height; ++i) {
            const std::int32_t k = srcStep == 0 ? 0 : rowOffsets[i] / srcStep;
            std::int32_t want[6];
            for (int j = 0; j < 6; ++j) {
                want[j] = k - 2 + j;
                if constexpr (kBorder) want[j] = SixTapClamp(want[j], firstRow, bottom - 1);
            }
            const float* window[6];
            bool used[6] = {};
            // Rows already held stay; each buffer serves every slot of its row.
            for (int j = 0; j < 6; ++j) {
                window[j] = nullptr;
                for (int b = 0; b < 6; ++b) {
                    if (valid[b] && held[b] == want[j]) {
                        window[j] = buffers[b];
                        used[b] = true;
                        break;
                    }
                }
            }
            for (int j = 5; j >= 0; --j) {  // newest rows first
                if (window[j] != nullptr) continue;
                int b = 0;
                while (used[b]) ++b;  // at most six distinct rows: a buffer is free
                used[b] = true;
                valid[b] = true;
                held[b] = want[j];
                const T* row = s + static_cast<std::ptrdiff_t>(want[j]) * srcStep;
                Row<T, kBorder>(row, p, q, cols, colW, buffers[b], width, left, right);
                for (int jj = j; jj >= 0; --jj) {
                    if (want[jj] == want[j]) window[jj] = buffers[b];
                }
            }
            T* out = d + static_cast<std::ptrdiff_t>(i) * dstStep;
            if (alpha) {
                Combine<T, true>(out, width, rowW + 6 * static_cast<std::ptrdiff_t>(i), window);
            } else {
                Combine<T, false>(out, width * q, rowW + 6 * static_cast<std::ptrdiff_t>(i),
                                  window);
            }
        }
    }
};

}  // namespace
}  // namespace prim::resize::ORVA_LEVEL_NS

// The twelve drivers of a level over a precision (double or float).
#define PRIM_RESIZE_DEFINE_SIXTAP_DRIVERS_TYPE(type, T, suffix, Acc)                               \
    void prim_resize_sixtap_##type##_cn##suffix(                                                   \
        const void* s, void* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t h,  \
        const std::int32_t* r, const std::int32_t* c, const float* rw, const float* cw, float* b1, \
        float* b2, float* b3, float* b4, float* b5, float* b6, std::int32_t left,                  \
        std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t, std::int32_t ch,  \
        PrimLayout lay) {                                                                          \
        float* const b[6] = {b1, b2, b3, b4, b5, b6};                                              \
        prim::resize::ORVA_LEVEL_NS::SixTap<Acc>::Drive<T, true>(                                  \
            s, d, ss, ds, w, h, r, c, rw, cw, b, left, top, right, bottom, ch, lay);               \
    }                                                                                              \
    void prim_resize_sixtap_##type##_c1##suffix(                                                   \
        const void* s, void* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t h,  \
        const std::int32_t* r, const std::int32_t* c, const float* rw, const float* cw, float* b1, \
        float* b2, float* b3, float* b4, float* b5, float* b6, std::int32_t left,                  \
        std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t, std::int32_t,     \
        PrimLayout) {                                                                              \
        float* const b[6] = {b1, b2, b3, b4, b5, b6};                                              \
        prim::resize::ORVA_LEVEL_NS::SixTap<Acc>::Drive<T, true>(                                  \
            s, d, ss, ds, w, h, r, c, rw, cw, b, left, top, right, bottom, 1, 1);                  \
    }                                                                                              \
    void prim_resize_sixtap_noborder_##type##_cn##suffix(                                          \
        const void* s, void* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t h,  \
        const std::int32_t* r, const std::int32_t* c, const float* rw, const float* cw, float* b1, \
        float* b2, float* b3, float* b4, float* b5, float* b6, std::int32_t ch, PrimLayout lay) {  \
        float* const b[6] = {b1, b2, b3, b4, b5, b6};                                              \
        prim::resize::ORVA_LEVEL_NS::SixTap<Acc>::Drive<T, false>(s, d, ss, ds, w, h, r, c, rw,    \
                                                                  cw, b, 2, 2, 0, 0, ch, lay);     \
    }                                                                                              \
    void prim_resize_sixtap_noborder_##type##_c1##suffix(                                          \
        const void* s, void* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t h,  \
        const std::int32_t* r, const std::int32_t* c, const float* rw, const float* cw, float* b1, \
        float* b2, float* b3, float* b4, float* b5, float* b6, std::int32_t, PrimLayout) {         \
        float* const b[6] = {b1, b2, b3, b4, b5, b6};                                              \
        prim::resize::ORVA_LEVEL_NS::SixTap<Acc>::Drive<T, false>(s, d, ss, ds, w, h, r, c, rw,    \
                                                                  cw, b, 2, 2, 0, 0, 1, 1);        \
    }

#define PRIM_RESIZE_DEFINE_SIXTAP_DRIVERS(suffix, Acc)                      \
    PRIM_RESIZE_DEFINE_SIXTAP_DRIVERS_TYPE(8u, std::uint8_t, suffix, Acc)   \
    PRIM_RESIZE_DEFINE_SIXTAP_DRIVERS_TYPE(16u, std::uint16_t, suffix, Acc) \
    PRIM_RESIZE_DEFINE_SIXTAP_DRIVERS_TYPE(32f, float, suffix, Acc)

// Levels 2 to 4: the builder with the table, and the form the core calls.
#define PRIM_RESIZE_DEFINE_SIXTAP_CLAMPED_WEIGHTS(suffix)                                    \
    void prim_resize_sixtap_weights##suffix(const float* v, std::int32_t n, float* w,        \
                                            const float* table) {                            \
        prim::resize::ORVA_LEVEL_NS::SixTapWeightsClamped(v, n, w, table);                   \
    }                                                                                        \
    void prim_resize_sixtap_core_weights##suffix(const float* v, std::int32_t n, float* w) { \
        prim_resize_sixtap_weights##suffix(v, n, w, prim_resize_sixtap_kernel_table);        \
    }
