#include "childdriver/filters/cv_bayer_interpolation.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "childdriver/filters/bayer_split.h"
#include "childdriver/filters/colour_layout.h"
#include "childdriver/image/cv_ex_image.h"
#include "childdriver/image/image_enums.h"
#include "childdriver/primitives/prim_ops.h"
#include "childdriver/primitives/resize_plan.h"

namespace CV {

namespace {

// Widest sample the planes hold (16-bit mosaics).
constexpr std::uint64_t kMaxSampleBytes = 2;
constexpr std::uint8_t kXByte = 255;

// What each sample of a 2 x 2 block is (top left, top right, bottom left,
// bottom right), by colour pattern 5 to 8: 0 red, 1 green of the even rows,
// 2 green of the odd rows, 3 blue.
constexpr std::uint32_t kFirstPattern = cvColourPatternBayerRG;
constexpr std::array<BayerBlockRoles, 4> kSplit = {{
    {0, 1, 2, 3},  // 5: red, green / green, blue
    {1, 0, 3, 2},  // 6: green, red / blue, green
    {1, 3, 0, 2},  // 7: green, blue / red, green
    {3, 1, 2, 0},  // 8: blue, green / green, red
}};

bool IsBayerPattern(std::uint32_t pattern) { return pattern >= kFirstPattern && pattern < kFirstPattern + kSplit.size(); }

bool IsBayerFormat(std::uint32_t format) { return format == cvfmtBayer8 || format == cvfmtBayer16; }

constexpr bool FitsInt32(std::uint64_t v) { return v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()); }

// The sample-width forms of the primitives the demosaic runs.
PrimStatus Resize(PrimResizePlan& plan, const std::uint8_t* s, std::uint8_t* d) {
    return prim_resize_8u_c1_plan(plan, s, d);
}
PrimStatus Resize(PrimResizePlan& plan, const std::uint16_t* s, std::uint16_t* d) {
    return prim_resize_16u_c1_plan(plan, s, d);
}
PrimStatus ResizeRows(PrimResizePlan& plan, const std::uint8_t* s, std::uint8_t* d, std::int32_t first,
                      std::int32_t count) {
    return prim_resize_8u_c1_plan_rows(plan, s, d, first, count);
}
PrimStatus ResizeRows(PrimResizePlan& plan, const std::uint16_t* s, std::uint16_t* d, std::int32_t first,
                      std::int32_t count) {
    return prim_resize_16u_c1_plan_rows(plan, s, d, first, count);
}

// The packed formats are made in bands of rows: the three enlarged planes of
// a band, about this many bytes, are still in the processor's cache when the
// interleave reads them.
constexpr std::uint64_t kBandBytes = 256 * 1024;

std::int32_t BandRows(std::uint32_t width, std::uint32_t sampleBytes) {
    const std::uint64_t rows = kBandBytes / (3 * std::uint64_t{width} * sampleBytes);
    return rows < 2 ? 2 : rows > 0x10000 ? 0x10000 : static_cast<std::int32_t>(rows);
}
PrimStatus Interleave(const std::uint8_t* const* planes, std::uint32_t count, std::int32_t step, std::uint8_t* d,
                      std::int32_t dStep, PrimSize size) {
    return count == 4 ? prim_interleave_8u_p4(planes, step, d, dStep, size)
                      : prim_interleave_8u_p3(planes, step, d, dStep, size);
}
PrimStatus Interleave(const std::uint16_t* const* planes, std::uint32_t count, std::int32_t step, std::uint16_t* d,
                      std::int32_t dStep, PrimSize size) {
    // Four-sample layouts exist for 8-bit samples only.
    return count == 3 ? prim_interleave_16u_p3(planes, step, d, dStep, size) : PRIM_ERR_SIZE;
}

}  // namespace

PrimInterpolation CvBayerInterpolation::InterpolationOf(std::uint16_t algorithm) {
    switch (algorithm) {
        case kAlgorithmNearest: return PRIM_INTER_NEAREST;
        case kAlgorithmCubic: return PRIM_INTER_CUBIC;
        default: return PRIM_INTER_LINEAR;
    }
}

void CvBayerInterpolation::Release() {
    m_buffersAllocated = false;
    for (PrimBytes& plane : m_planes) plane.reset();
    for (PrimBytes& quarter : m_quarters) quarter.reset();
    m_plan.Reset();
}

FilterStatus CvBayerInterpolation::Init(std::uint32_t width, std::uint32_t height) {
    m_width = width;
    m_height = height;
    Release();
    const std::uint64_t pixels = std::uint64_t{width} * height;
    const std::uint64_t planeBytes = pixels * kMaxSampleBytes;
    // Rounded up, so that a quarter of any frame of at most that many pixels fits.
    const std::uint64_t quarterBytes = (planeBytes + 3) / 4;
    for (int p = kRed; p <= kBlue; ++p) m_planes[p] = AllocatePrimBytes(planeBytes);
    m_planes[kX] = AllocatePrimBytes(pixels);
    for (PrimBytes& quarter : m_quarters) quarter = AllocatePrimBytes(quarterBytes);
    for (const PrimBytes& block : m_planes) {
        if (block == nullptr) return Release(), kFilterWrote;
    }
    for (const PrimBytes& block : m_quarters) {
        if (block == nullptr) return Release(), kFilterWrote;
    }
    std::memset(m_planes[kX].get(), kXByte, pixels);
    m_buffersAllocated = true;
    // The resize tables of the frames this pipeline will bring, made now so
    // that they cost nothing per frame; a frame of another shape prepares
    // its own when it comes (and fails if that cannot be done).
    const ColourLayout* layout = ColourLayoutOf(m_outputFormat);
    const bool wide = layout != nullptr && layout->sampleBytes == 2;
    if (FitsInt32(width) && FitsInt32(height)) {
        static_cast<void>(PrepareResize(wide ? PRIM_SAMPLE_16U : PRIM_SAMPLE_8U, width, height, InterpolationOf(m_algorithm)));
    }
    return kFilterWrote;
}

std::uint32_t CvBayerInterpolation::GetNeededOutputBufferSize(const CvInImageBufferStruct* in) {
    if (in == nullptr) return 0;
    if (!IsBayerFormat(in->imageFormat)) return in->size;
    const std::uint64_t needed = std::uint64_t{CvExImage::ImageFormatByteSize(m_outputFormat)} * in->size;
    return needed > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                              : static_cast<std::uint32_t>(needed);
}

FilterStatus CvBayerInterpolation::Process(const CvInImageBufferStruct* in, CvOutImageBufferStruct* out) {
    if (in == nullptr || out == nullptr) return kPipelineBadArgument;
    if (!IsBayerFormat(in->imageFormat) || !IsColourOutputFormat(m_outputFormat)) return kFilterPassThrough;
    if (!m_buffersAllocated) return kFilterBuffersMissing;

    const std::uint32_t format = m_outputFormat;
    const ColourLayout* layout = ColourLayoutOf(format);
    const std::uint32_t sampleBytes = in->imageFormat == cvfmtBayer8 ? 1 : 2;
    const std::uint32_t w = in->width;
    const std::uint32_t h = in->height;
    if (layout == nullptr || layout->sampleBytes != sampleBytes || w % 2 != 0 || h % 2 != 0 ||
        !IsBayerPattern(in->colourPattern)) {
        return kFilterFormatHasNoLayout;
    }
    const std::uint64_t pixels = std::uint64_t{w} * h;
    if (pixels > std::uint64_t{m_width} * m_height) return kFilterBuffersMissing;
    const std::uint64_t outRowBytes = std::uint64_t{w} * layout->pixelStep * sampleBytes;
    if (pixels == 0 || in->data == nullptr || in->size < pixels * sampleBytes || !FitsInt32(outRowBytes) ||
        !FitsInt32(h)) {
        return kPipelineBadArgument;
    }
    const std::uint64_t outBytes = layout->FrameBytes(w, h);
    if (const FilterStatus status = CheckOutputCapacity(out, outBytes); status != kFilterWrote) return status;

    m_lastPrimStatus = BayerUsingSSE(*in, {out->data, format});
    if (m_lastPrimStatus < PRIM_OK) return kFilterCannotProduce;
    out->size = static_cast<std::uint32_t>(outBytes);
    out->imageFormat = format;
    out->width = w;
    out->height = h;
    return kFilterWrote;
}

PrimStatus CvBayerInterpolation::BayerUsingSSE(const CvInImageBufferStruct& in, const Target& out) {
    const PrimInterpolation kind = InterpolationOf(m_algorithm);
    if (in.imageFormat == cvfmtBayer8) return Demosaic(in.data, in.width, in.height, in.colourPattern, kind, out);
    return Demosaic(reinterpret_cast<const std::uint16_t*>(in.data), in.width, in.height, in.colourPattern, kind,
                    out);
}

PrimStatus CvBayerInterpolation::PrepareResize(PrimSampleType sampleType, std::uint32_t width, std::uint32_t height,
                                               PrimInterpolation kind) {
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    const std::int32_t sampleBytes = sampleType == PRIM_SAMPLE_8U ? 1 : 2;
    const PrimSize quarterSize{w / 2, h / 2};
    const PrimRect whole{0, 0, quarterSize.width, quarterSize.height};
    const std::int32_t quarterStep = quarterSize.width * sampleBytes;
    const std::int32_t fullStep = w * sampleBytes;
    const PrimSize fullSize{w, h};
    if (m_plan.Matches(sampleType, quarterSize, quarterStep, whole, fullStep, fullSize, 2.0, 2.0, kind)) return PRIM_OK;
    return m_plan.Prepare(sampleType, quarterSize, quarterStep, whole, fullStep, fullSize, 2.0, 2.0, kind);
}

template <class T>
PrimStatus CvBayerInterpolation::Demosaic(const T* mosaic, std::uint32_t width, std::uint32_t height,
                                          std::uint32_t colourPattern, PrimInterpolation kind, const Target& out) {
    constexpr PrimSampleType kSampleType = sizeof(T) == 1 ? PRIM_SAMPLE_8U : PRIM_SAMPLE_16U;
    if (const PrimStatus s = PrepareResize(kSampleType, width, height, kind); s < PRIM_OK) return s;

    // Red, green = (g1 >> 1) + (g2 >> 1), blue: one pass over the mosaic.
    std::array<T*, kQuarterCount> quarters{};
    for (std::size_t q = 0; q < quarters.size(); ++q) quarters[q] = reinterpret_cast<T*>(m_quarters[q].get());
    SplitMosaicMergingGreens(mosaic, width, height, kSplit[colourPattern - kFirstPattern], quarters);

    const ColourLayout& layout = *ColourLayoutOf(out.format);
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    if (layout.IsPlanar()) {
        // The enlarged planes go straight into the output, one after another.
        const std::size_t planeSamples = std::size_t{width} * height;
        for (std::size_t p = 0; p < kQuarterCount; ++p) {
            if (const PrimStatus s = Resize(m_plan, quarters[p], reinterpret_cast<T*>(out.data) + p * planeSamples);
                s < PRIM_OK) {
                return s;
            }
        }
        return PRIM_OK;
    }

    // The plane for each sample of an output pixel; the filler takes the X
    // plane. Each band of rows is enlarged into the first rows of the work
    // planes and packed from there.
    std::array<T*, 3> planes{};
    for (std::size_t p = 0; p < planes.size(); ++p) planes[p] = reinterpret_cast<T*>(m_planes[p].get());
    std::array<const T*, 4> byPosition{};
    byPosition[layout.red] = planes[kRed];
    byPosition[layout.green] = planes[kGreen];
    byPosition[layout.blue] = planes[kBlue];
    if (const std::uint32_t filler = layout.FillerPosition(); filler < layout.pixelStep) {
        byPosition[filler] = reinterpret_cast<const T*>(m_planes[kX].get());
    }
    const auto fullStep = static_cast<std::int32_t>(w * sizeof(T));
    const auto outStep = static_cast<std::int32_t>(w * layout.pixelStep * sizeof(T));
    const std::int32_t band = BandRows(width, sizeof(T));
    for (std::int32_t first = 0; first < h; first += band) {
        const std::int32_t rows = std::min(band, h - first);
        for (std::size_t p = 0; p < planes.size(); ++p) {
            if (const PrimStatus s = ResizeRows(m_plan, quarters[p], planes[p], first, rows); s < PRIM_OK) return s;
        }
        T* outRows = reinterpret_cast<T*>(out.data + static_cast<std::size_t>(first) * outStep);
        if (const PrimStatus s = Interleave(byPosition.data(), layout.pixelStep, fullStep, outRows, outStep, {w, rows});
            s < PRIM_OK) {
            return s;
        }
    }
    return PRIM_OK;
}

}  // namespace CV
