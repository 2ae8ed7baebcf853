#include "capture/display/bayer_demosaic.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "capture/display/bayer_internal.h"
#include "capture/display/image_format.h"
#include "platform/sys/checked_mutex.h"

namespace orva::capture {

namespace bayer {

bool PlacementOf(std::uint32_t format, Placement& p) {
    switch (format) {
        case cvfmtRgbPlane8:
            p = Placement{true, 1, {0, 0, 0}, false};
            return true;
        case cvfmtRgbPlane16:
            p = Placement{true, 1, {0, 0, 0}, true};
            return true;
        case cvfmtBgr24:
            p = Placement{false, 3, {2, 1, 0}, false};
            return true;
        case cvfmtXrgb32:
            p = Placement{false, 4, {1, 2, 3}, false};
            return true;
        case cvfmtRgb48:
            p = Placement{false, 3, {0, 1, 2}, true};
            return true;
        case cvfmtBgrx32:
            p = Placement{false, 4, {2, 1, 0}, false};
            return true;
        case cvfmtRgb24:
            p = Placement{false, 3, {0, 1, 2}, false};
            return true;
        default:
            return false;
    }
}

}  // namespace bayer

namespace {

using namespace bayer;

// A mosaic's sample at (x, y).
template <typename T>
struct Mosaic {
    const T* data;
    std::uint32_t width, height;
    std::uint32_t At(std::uint32_t x, std::uint32_t y) const {
        return data[std::uint64_t{y} * width + x];
    }
};

// Fast: one colour per 2 x 2 cell. An odd last column or row takes its
// neighbours from the other side.
template <typename T, typename O>
void Fast(const Mosaic<T>& m, std::uint32_t pattern, O* out, const Placement& place) {
    const std::uint64_t n = std::uint64_t{m.width} * m.height;
    for (std::uint32_t cy = 0; cy < m.height; cy += 2) {
        const std::uint32_t dy = cy + 1 < m.height ? cy + 1 : (cy > 0 ? cy - 1 : cy);
        for (std::uint32_t cx = 0; cx < m.width; cx += 2) {
            const std::uint32_t rx = cx + 1 < m.width ? cx + 1 : (cx > 0 ? cx - 1 : cx);
            const std::uint32_t o = m.At(cx, cy), r = m.At(rx, cy), d = m.At(cx, dy),
                                dr = m.At(rx, dy);
            std::uint32_t rgb[3];
            const Colour origin = ColourAt(pattern, 0, 0);
            if (origin != kGreen) {
                rgb[origin] = o;
                rgb[kGreen] = (r + d) >> 1;
                rgb[origin == kRed ? kBlue : kRed] = dr;
            } else {
                rgb[kGreen] = (o + dr) >> 1;
                rgb[ColourAt(pattern, 1, 0)] = r;
                rgb[ColourAt(pattern, 0, 1)] = d;
            }
            for (std::uint32_t y = cy; y < std::min(cy + 2, m.height); ++y)
                for (std::uint32_t x = cx; x < std::min(cx + 2, m.width); ++x)
                    place.Put(out, n, std::uint64_t{y} * m.width + x, rgb[0], rgb[1], rgb[2]);
        }
    }
}

// Average: every site with all eight neighbours, from its 3 x 3 neighbourhood.
template <typename T, typename O>
void Average(const Mosaic<T>& m, std::uint32_t pattern, O* out, const Placement& place) {
    const std::uint64_t n = std::uint64_t{m.width} * m.height;
    for (std::uint32_t y = 1; y + 1 < m.height; ++y) {
        for (std::uint32_t x = 1; x + 1 < m.width; ++x) {
            const std::uint32_t s = m.At(x, y);
            const std::uint32_t l = m.At(x - 1, y), r = m.At(x + 1, y), u = m.At(x, y - 1),
                                d = m.At(x, y + 1);
            std::uint32_t rgb[3];
            const Colour c = ColourAt(pattern, x, y);
            if (c != kGreen) {
                rgb[c] = s;
                rgb[kGreen] = (l + r + u + d + 2) >> 2;
                rgb[c == kRed ? kBlue : kRed] = (m.At(x - 1, y - 1) + m.At(x + 1, y - 1) +
                                                 m.At(x - 1, y + 1) + m.At(x + 1, y + 1) + 2) >>
                                                2;
            } else {
                rgb[kGreen] = s;
                rgb[ColourAt(pattern, x + 1, y)] = (l + r + 1) >> 1;
                rgb[ColourAt(pattern, x, y + 1)] = (u + d + 1) >> 1;
            }
            place.Put(out, n, std::uint64_t{y} * m.width + x, rgb[0], rgb[1], rgb[2]);
        }
    }
}

// ---- Bicubic ---------------------------------------------------------------------------

// The cubic kernel's taps at phase 1/2 (a = -1): -0.125, 0.625, 0.625, -0.125.
constexpr double kTap[4] = {-0.125, 0.625, 0.625, -0.125};
constexpr std::int64_t kTapInt[4] = {-128, 640, 640, -128};

std::uint16_t FromFloat(double v) {
    if (v < FLT_MIN) return 0;
    return static_cast<std::uint16_t>(std::min(std::nearbyint(v), 65535.0));
}

std::uint16_t FromInt(std::int64_t v) {
    if (v < 0) return 0;
    return static_cast<std::uint16_t>(std::min<std::int64_t>(v >> 10, 65535));
}

// One value at enlarged position p from four source taps around p / 2.
template <bool Float, typename Source>
std::uint16_t Enlarge(std::uint32_t p, std::uint32_t count, Source source) {
    const std::uint32_t i = p / 2;
    if ((p & 1) == 0) return source(i);
    const auto tap = [&](int k) {
        const std::int64_t j = std::clamp<std::int64_t>(std::int64_t{i} - 1 + k, 0, count - 1);
        return source(static_cast<std::uint32_t>(j));
    };
    if constexpr (Float) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) sum += kTap[k] * tap(k);
        return FromFloat(sum);
    } else {
        std::int64_t sum = 0;
        for (int k = 0; k < 4; ++k) sum += kTapInt[k] * tap(k);
        return FromInt(sum);
    }
}

// The work buffers of the bicubic kinds, kept between conversions; one
// conversion at a time uses them.
struct BicubicWork {
    std::vector<std::uint16_t> quarter[4];
    std::vector<std::uint16_t> window[4];  // enlarged rows of the four source rows in flight
    EnlargedPlanes planes;
};

sys::CheckedMutex g_bicubicLock;
BicubicWork g_work GUARDED_BY(g_bicubicLock);

template <bool Float>
void EnlargePlane(const std::vector<std::uint16_t>& q, std::uint32_t qw, std::uint32_t qh,
                  std::vector<std::uint16_t>& out, std::vector<std::uint16_t> (&window)[4])
    REQUIRES(g_bicubicLock) {
    const std::uint32_t ow = 2 * qw, oh = 2 * qh;
    for (auto& row : window) row.resize(ow);
    // window[k] holds source row (i - 1 + k), clamped, enlarged horizontally.
    std::int64_t held = -2;
    const auto fillRow = [&](std::vector<std::uint16_t>& row, std::int64_t sourceRow) {
        const std::uint32_t r = static_cast<std::uint32_t>(std::clamp<std::int64_t>(sourceRow, 0, qh - 1));
        const std::uint16_t* src = q.data() + std::uint64_t{r} * qw;
        for (std::uint32_t x = 0; x < ow; ++x)
            row[x] = Enlarge<Float>(x, qw, [&](std::uint32_t j) { return src[j]; });
    };
    for (std::uint32_t y = 0; y < oh; ++y) {
        const std::int64_t i = y / 2;
        if (i != held) {
            if (i == held + 1) {
                std::rotate(window, window + 1, window + 4);
                fillRow(window[3], i + 2);
            } else {
                for (int k = 0; k < 4; ++k) fillRow(window[k], i - 1 + k);
            }
            held = i;
        }
        std::uint16_t* target = out.data() + std::uint64_t{y} * ow;
        if ((y & 1) == 0) {
            std::copy(window[1].begin(), window[1].end(), target);
            continue;
        }
        for (std::uint32_t x = 0; x < ow; ++x) {
            if constexpr (Float) {
                double sum = 0.0;
                for (int k = 0; k < 4; ++k) sum += kTap[k] * window[k][x];
                target[x] = FromFloat(sum);
            } else {
                std::int64_t sum = 0;
                for (int k = 0; k < 4; ++k) sum += kTapInt[k] * window[k][x];
                target[x] = FromInt(sum);
            }
        }
    }
}

template <typename T>
void Bicubic(bool useFloat, const Mosaic<T>& m, std::uint32_t pattern, Orva_Frame* out,
             const Placement& place) {
    const std::uint32_t qw = m.width / 2, qh = m.height / 2;
    if (qw == 0 || qh == 0) return;
    sys::CheckedLock hold(g_bicubicLock);
    BicubicWork& w = g_work;
    // The sites of each quarter plane within a 2 x 2 cell.
    std::uint32_t sx[4] = {}, sy[4] = {};
    for (std::uint32_t cy = 0; cy < 2; ++cy) {
        for (std::uint32_t cx = 0; cx < 2; ++cx) {
            const Colour c = ColourAt(pattern, cx, cy);
            if (c == kRed) sx[0] = cx, sy[0] = cy;
            if (c == kBlue) sx[1] = cx, sy[1] = cy;
        }
    }
    sx[2] = 1 - sx[0], sy[2] = sy[0];  // green in the red sites' row
    sx[3] = sx[0], sy[3] = 1 - sy[0];  // green in the red sites' column
    for (int plane = 0; plane < 4; ++plane) {
        auto& q = w.quarter[plane];
        q.resize(std::uint64_t{qw} * qh);
        for (std::uint32_t y = 0; y < qh; ++y)
            for (std::uint32_t x = 0; x < qw; ++x)
                q[std::uint64_t{y} * qw + x] =
                    static_cast<std::uint16_t>(m.At(2 * x + sx[plane], 2 * y + sy[plane]));
    }
    EnlargedPlanes& p = w.planes;
    p.width = 2 * qw;
    p.height = 2 * qh;
    std::vector<std::uint16_t>* targets[4] = {&p.red, &p.blue, &p.greenRedRow, &p.greenRedColumn};
    for (int plane = 0; plane < 4; ++plane) {
        targets[plane]->resize(std::uint64_t{p.width} * p.height);
        if (useFloat) {
            EnlargePlane<true>(w.quarter[plane], qw, qh, *targets[plane], w.window);
        } else {
            EnlargePlane<false>(w.quarter[plane], qw, qh, *targets[plane], w.window);
        }
    }
    MergeBicubicPlanes(p, pattern, out, place);
}

template <typename T, typename O>
void Run(std::uint32_t algorithm, const Mosaic<T>& m, std::uint32_t pattern, Orva_Frame* out,
         const Placement& place) {
    O* target = static_cast<O*>(out->pBuffer);
    switch (algorithm) {
        case kDemosaicAverage:
            Average(m, pattern, target, place);
            break;
        case kDemosaicFast:
            Fast(m, pattern, target, place);
            break;
        case kDemosaicBicubic:
        case kDemosaicBicubicInteger:
            Bicubic(algorithm == kDemosaicBicubic, m, pattern, out, place);
            break;
        default:
            break;
    }
}

}  // namespace

void DemosaicBayerFrame(std::uint32_t algorithm, const Orva_Frame* in, Orva_Frame* out) {
    if (in == nullptr || out == nullptr) return;
    out->bitDepth = in->bitDepth;
    out->width = in->width;
    out->height = in->height;
    out->size = CalcImageSize(out->format, out->width, out->height);

    Placement place;
    if (!PlacementOf(out->format, place) || in->pBuffer == nullptr || out->pBuffer == nullptr)
        return;
    const bool sixteen = in->format == cvfmtBayer16;
    if ((!sixteen && in->format != cvfmtBayer8) || place.sixteen != sixteen) return;
    const std::uint32_t needed = CalcImageSize(in->format, in->width, in->height);
    if (needed == 0 || out->size == 0 || (in->bufferSize != 0 && in->bufferSize < needed) ||
        (out->bufferSize != 0 && out->bufferSize < out->size))
        return;
    const std::uint32_t pattern = in->bayerPattern & 3;
    if (sixteen) {
        const Mosaic<std::uint16_t> m{static_cast<const std::uint16_t*>(in->pBuffer), in->width,
                                      in->height};
        Run<std::uint16_t, std::uint16_t>(algorithm, m, pattern, out, place);
    } else {
        const Mosaic<std::uint8_t> m{static_cast<const std::uint8_t*>(in->pBuffer), in->width,
                                     in->height};
        Run<std::uint8_t, std::uint8_t>(algorithm, m, pattern, out, place);
    }
}

}  // namespace orva::capture
