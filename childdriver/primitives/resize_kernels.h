// The nearest, linear and cubic kernels of the resize, written once over the
// passes of a level. A kernel walks the destination rows top to bottom and
// keeps the horizontally interpolated source rows that the current row needs
// in the core's row buffers, passing a source row only when it enters the
// window; the buffers change roles, they are never copied.
//
// Row offsets are source row index x source step (in samples), so a row one
// further on lies one step further; a zero or negative step works the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "childdriver/primitives/level_ns.h"
#include "childdriver/primitives/resize_types.h"

namespace prim::resize::ORVA_LEVEL_NS {

// How far the source row at `to` lies past the one at `from`, in rows.
inline std::int32_t RowsAdvanced(std::int32_t from, std::int32_t to, std::int32_t step) {
    return step == 0 ? 0 : (to - from) / step;
}

// ---- nearest ----

// kSamples 1, 3 or 4; the destination pixel stride is the channel count for
// three samples and kSamples otherwise.
template <class T, int kSamples>
void NearestKernel(const void* srcV, void* dstV, std::int32_t dstStep, std::int32_t width,
                   std::int32_t height, const std::int32_t* rows, const std::int32_t* cols,
                   std::int32_t channels) {
    const T* src = static_cast<const T*>(srcV);
    T* dst = static_cast<T*>(dstV);
    const std::int32_t stride = kSamples == 3 ? channels : kSamples;
    for (std::int32_t i = 0; i < height; ++i, dst += dstStep) {
        const T* s = src + rows[i];
        for (std::int32_t j = 0; j < width; ++j) {
            for (int k = 0; k < kSamples; ++k) dst[j * stride + k] = s[cols[j] + k];
        }
    }
}

// One-sample nearest kernel of the vector levels: the same samples, gathered
// eight bytes (or four 16-bit, two 32-bit samples) into one word per store, and
// a destination row whose source row repeats the previous one copied from it.
// Destination rows may overlap (a step below the row's length, or 0): the copy
// then moves, and the last row written wins as it does sample by sample.
template <class T>
void NearestKernelC1Words(const void* srcV, void* dstV, std::int32_t dstStep, std::int32_t width,
                          std::int32_t height, const std::int32_t* rows, const std::int32_t* cols,
                          std::int32_t) {
    constexpr std::int32_t kPerWord = 8 / sizeof(T);
    const T* src = static_cast<const T*>(srcV);
    T* dst = static_cast<T*>(dstV);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(T);
    for (std::int32_t i = 0; i < height; ++i, dst += dstStep) {
        if (i > 0 && rows[i] == rows[i - 1]) {
            std::memmove(dst, dst - dstStep, rowBytes);
            continue;
        }
        const T* __restrict s = src + rows[i];
        std::int32_t j = 0;
        for (; j + kPerWord <= width; j += kPerWord) {
            T word[kPerWord];
            for (std::int32_t k = 0; k < kPerWord; ++k) word[k] = s[cols[j + k]];
            std::memcpy(dst + j, word, sizeof(word));
        }
        for (; j < width; ++j) dst[j] = s[cols[j]];
    }
}

// ---- linear ----

// Calls the passes of one layout: one sample, three samples at a pixel stride
// of the channel count, or four samples.
template <class T, const PrimLinearPasses<T>& P>
struct LinearLayout {
    std::int32_t channels;
    PrimLayout layout;
    std::int32_t width;

    template <class Buf, class ColW>
    void Row(const T* s, const std::int32_t* cols, const ColW* w, Buf* out) const {
        if (layout == 1) {
            P.rowC1(s, width, cols, w, out);
        } else if (layout == 3) {
            P.rowC3(s, width, channels, cols, w, out);
        } else {
            P.rowC4(s, width, cols, w, out);
        }
    }
    template <class Buf, class RowW>
    void Blend(T* d, RowW w, const Buf* upper, const Buf* lower) const {
        if (layout == 1) {
            P.blend(d, width, w, upper, lower);
        } else if (layout == channels) {
            P.blend(d, width * layout, w, upper, lower);
        } else {
            P.blendC3in4(d, width, w, upper, lower);
        }
    }
};

// The two-row window of the linear kernels: row(offset, buffer) passes the
// source row at that offset (in samples) into a buffer, blend(i, weight,
// upper, lower) makes destination row i. buffer1 starts as the upper row's.
template <class Buf, class Row, class Blend>
void LinearWindow(std::int32_t srcStep, std::int32_t height, const std::int32_t* rows, const Buf* rowWeights,
                  Buf* buffer1, Buf* buffer2, Row row, Blend blend) {
    Buf* upper = buffer1;
    Buf* lower = buffer2;
    row(rows[0], lower);
    std::int32_t previous = rows[0] - srcStep;  // the first row counts as one row on
    for (std::int32_t i = 0; i < height; ++i) {
        const std::int32_t r = rows[i];
        const std::int32_t advance = i == 0 ? 1 : RowsAdvanced(previous, r, srcStep);
        if (advance >= 1) {
            // The old upper row leaves the window; its buffer takes row r + 1.
            row(r + srcStep, upper);
            Buf* const passed = upper;
            upper = lower;
            lower = passed;
            if (advance > 1) row(r, upper);
            previous = r;
        }
        blend(i, rowWeights[i], upper, lower);
    }
}

template <class T, const PrimLinearPasses<T>& P>
void LinearKernel(const void* srcV, void* dstV, std::int32_t srcStep, std::int32_t dstStep,
                  std::int32_t width, std::int32_t height, const std::int32_t* rows,
                  const std::int32_t* cols, const void* rowWeightsV, const void* colWeightsV,
                  void* buffer1, void* buffer2, std::int32_t channels, PrimLayout layout) {
    using Buf = std::conditional_t<sizeof(T) == 4, float, std::uint16_t>;
    const T* src = static_cast<const T*>(srcV);
    T* dst = static_cast<T*>(dstV);
    const auto* rowWeights = static_cast<const Buf*>(rowWeightsV);
    const auto* colWeights = static_cast<const Buf*>(colWeightsV);
    const LinearLayout<T, P> lay{channels, layout, width};
    LinearWindow(
        srcStep, height, rows, rowWeights, static_cast<Buf*>(buffer1), static_cast<Buf*>(buffer2),
        [&](std::int32_t offset, Buf* out) { lay.Row(src + offset, cols, colWeights, out); },
        [&](std::int32_t i, Buf w, const Buf* upper, const Buf* lower) {
            lay.Blend(dst + static_cast<std::ptrdiff_t>(i) * dstStep, w, upper, lower);
        });
}

// ---- cubic ----

template <class T, const PrimCubicPasses<T>& P>
struct CubicLayout {
    std::int32_t channels;
    PrimLayout layout;
    std::int32_t width;

    void Row(const T* s, const std::int32_t* cols, const float* ts, float* out) const {
        if (layout == 1) {
            P.rowC1(s, width, cols, ts, out);
        } else if (layout == 3) {
            P.rowC3(s, width, channels, cols, ts, out);
        } else {
            P.rowC4(s, width, cols, ts, out);
        }
    }
    void Blend(T* d, float t, float* const* r) const {
        if (layout == 1) {
            P.blend(d, width, t, r[0], r[1], r[2], r[3]);
        } else if (layout == channels) {
            P.blend(d, width * layout, t, r[0], r[1], r[2], r[3]);
        } else {
            P.blendC3in4(d, width, t, r[0], r[1], r[2], r[3]);
        }
    }
};

template <class T, const PrimCubicPasses<T>& P>
void CubicKernel(const void* srcV, void* dstV, std::int32_t srcStep, std::int32_t dstStep,
                 std::int32_t width, std::int32_t height, const std::int32_t* rows,
                 const std::int32_t* cols, const float* rowT, const float* colT, float* buffer1,
                 float* buffer2, float* buffer3, float* buffer4, std::int32_t channels,
                 PrimLayout layout) {
    const T* src = static_cast<const T*>(srcV);
    T* dst = static_cast<T*>(dstV);
    const CubicLayout<T, P> lay{channels, layout, width};
    // window[0..3] hold source rows k - 1, k, k + 1, k + 2 of the current base row k.
    float* window[4] = {buffer4, buffer1, buffer2, buffer3};
    const std::int32_t r0 = rows[0];
    lay.Row(src + r0 - srcStep, cols, colT, window[1]);
    lay.Row(src + r0, cols, colT, window[2]);
    lay.Row(src + r0 + srcStep, cols, colT, window[3]);
    std::int32_t previous = r0 - srcStep;  // the first row counts as one row on
    for (std::int32_t i = 0; i < height; ++i, dst += dstStep) {
        const std::int32_t r = rows[i];
        const std::int32_t advance = i == 0 ? 1 : RowsAdvanced(previous, r, srcStep);
        if (advance >= 1) {
            const std::int32_t fresh = advance < 4 ? advance : 4;
            // Rows still in the window move to the front; the freed buffers
            // take the rows that enter it, from the bottom up.
            float* const before[4] = {window[0], window[1], window[2], window[3]};
            for (std::int32_t k = 0; k < 4; ++k) window[k] = before[(k + fresh) % 4];
            for (std::int32_t f = 0; f < fresh; ++f) {
                lay.Row(src + r + (2 - f) * srcStep, cols, colT, window[3 - f]);
            }
            previous = r;
        }
        lay.Blend(dst, rowT[i], window);
    }
}

}  // namespace prim::resize::ORVA_LEVEL_NS
