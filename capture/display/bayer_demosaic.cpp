#include "capture/display/bayer_demosaic.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "capture/display/bayer_internal.h"
#include "capture/display/bayer_layout.h"
#include "capture/display/image_format.h"
#include "platform/sys/checked_mutex.h"

namespace orva::capture {

namespace bayer {

namespace {
std::atomic<bool> g_forceBaseline{false};
}  // namespace

const Kernels& ActiveKernels() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && !g_forceBaseline.load(std::memory_order_relaxed) ? Avx2Kernels()
                                                                    : BaselineKernels();
}

void ForceBaselineKernels(bool force) { g_forceBaseline.store(force, std::memory_order_relaxed); }

}  // namespace bayer

namespace {

using namespace bayer;

bool IsColourOutput(std::uint32_t format) {
    return format >= cvfmtRgbPlane8 && format <= cvfmtRgb24;
}

// The work buffers of the bicubic kinds, kept between conversions (they only
// grow); one conversion at a time uses them.
struct BicubicWork {
    // Per plane, the enlarged-across rows of four consecutive quarter rows:
    // quarter row r in slot r % 4.
    std::vector<std::uint16_t> across[4][4];
    std::vector<std::uint16_t> down[4];  // per plane, the row between two quarter rows
    std::vector<std::uint16_t> samples;  // one quarter row with its edges repeated
};

sys::CheckedMutex g_bicubicLock;
BicubicWork g_work GUARDED_BY(g_bicubicLock);

void Grow(std::vector<std::uint16_t>& buffer, std::size_t size) {
    if (buffer.size() < size) buffer.resize(size);
}

// The bicubic kinds: each colour's quarter plane enlarged twice in both
// directions by the cubic rule (across, then down through a window of four
// rows), and the four enlarged planes merged row by row; work is the
// process's work buffers, which the caller holds.
void BicubicWith(BicubicWork& work, bool useFloat, const Orva_Frame& in, Orva_Frame* out) {
    const std::uint32_t w = in.width, qw = in.width / 2, qh = in.height / 2, ew = 2 * qw;
    const bool sixteen = in.format == cvfmtBayer16;
    const std::uint32_t pattern = in.bayerPattern & 3;
    const Kernels& k = ActiveKernels();
    // The sites of each quarter plane within a 2 x 2 cell: red, blue, green
    // in the red sites' row, green in the red sites' column.
    std::uint32_t sx[4] = {}, sy[4] = {};
    for (std::uint32_t cy = 0; cy < 2; ++cy) {
        for (std::uint32_t cx = 0; cx < 2; ++cx) {
            const Colour c = ColourAt(pattern, cx, cy);
            if (c == kRed) sx[0] = cx, sy[0] = cy;
            if (c == kBlue) sx[1] = cx, sy[1] = cy;
        }
    }
    sx[2] = 1 - sx[0], sy[2] = sy[0];
    sx[3] = sx[0], sy[3] = 1 - sy[0];
    // One spare value past the end of every row: nothing reads it.
    for (int plane = 0; plane < 4; ++plane) {
        for (auto& row : work.across[plane]) Grow(row, ew + 1);
        Grow(work.down[plane], ew + 1);
    }
    Grow(work.samples, qw + 3);
    const std::size_t sampleSize = sixteen ? 2 : 1;
    const auto* bytes = static_cast<const std::uint8_t*>(in.pBuffer);
    const auto across = [&](int plane, std::int64_t r) {
        const std::uint32_t row =
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(r, 0, qh - 1));
        return work.across[plane][row & 3].data();
    };
    std::uint32_t made = 0;  // quarter rows enlarged across so far
    const auto makeUpTo = [&](std::uint32_t last) {
        for (; made <= last && made < qh; ++made) {
            for (int plane = 0; plane < 4; ++plane) {
                const std::uint64_t site = std::uint64_t{2 * made + sy[plane]} * w + sx[plane];
                k.enlargeRow(bytes + site * sampleSize, sixteen, useFloat, qw, work.samples.data(),
                             work.across[plane][made & 3].data());
            }
        }
    };
    const std::uint32_t firstRow = FirstMergedRow(*out);
    for (std::uint32_t i = 0; i < qh; ++i) {
        makeUpTo(i + 2);
        const std::uint16_t* even[4];
        const std::uint16_t* odd[4];
        for (int plane = 0; plane < 4; ++plane) {
            even[plane] = across(plane, i);
            const std::uint16_t* window[4] = {across(plane, std::int64_t{i} - 1), even[plane],
                                              across(plane, std::int64_t{i} + 1),
                                              across(plane, std::int64_t{i} + 2)};
            k.cubicRows(window, sixteen, useFloat, ew, work.down[plane].data());
            odd[plane] = work.down[plane].data();
        }
        if (2 * i >= firstRow) MergeBicubicRow(even, ew, pattern, out, 2 * i);
        MergeBicubicRow(odd, ew, pattern, out, 2 * i + 1);
    }
    CopyUnmergedRows(out);
}

void Bicubic(bool useFloat, const Orva_Frame& in, Orva_Frame* out) {
    if (in.width / 2 == 0 || in.height / 2 == 0) return;
    sys::CheckedLock hold(g_bicubicLock);
    BicubicWith(g_work, useFloat, in, out);
}

}  // namespace

void DemosaicBayerFrame(std::uint32_t algorithm, const Orva_Frame* in, Orva_Frame* out) {
    if (in == nullptr || out == nullptr) return;
    out->bitDepth = in->bitDepth;
    out->width = in->width;
    out->height = in->height;
    out->size = CalcImageSize(out->format, out->width, out->height);

    if (!IsColourOutput(out->format) || in->pBuffer == nullptr || out->pBuffer == nullptr) return;
    const bool sixteen = in->format == cvfmtBayer16;
    if ((!sixteen && in->format != cvfmtBayer8) || Is16BitFormat(out->format) != sixteen) return;
    const std::uint32_t needed = CalcImageSize(in->format, in->width, in->height);
    if (needed == 0 || out->size == 0 || (in->bufferSize != 0 && in->bufferSize < needed) ||
        (out->bufferSize != 0 && out->bufferSize < out->size))
        return;
    switch (algorithm) {
        case kDemosaicAverage:
            ActiveKernels().average(in->pBuffer, in->width, in->height, in->bayerPattern & 3,
                                    out->format, out->pBuffer);
            break;
        case kDemosaicFast:
            ActiveKernels().fast(in->pBuffer, in->width, in->height, in->bayerPattern & 3,
                                 out->format, out->pBuffer);
            break;
        case kDemosaicBicubic:
        case kDemosaicBicubicInteger:
            Bicubic(algorithm == kDemosaicBicubic, *in, out);
            break;
        default:
            break;
    }
}

}  // namespace orva::capture
