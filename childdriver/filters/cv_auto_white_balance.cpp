/*
 * Rescales the red, green and blue samples of colour frames through lookup tables and derives the
 * scales from measured colour means. The scale setters keep an 8-bit and a 16-bit table per colour
 * in step with its scale. Process copies a frame to the output and hands it to GreyWorld or
 * GreyWorld_16Bit by sample width, and both only read the tables. Preprocess closes the loop: it
 * grabs a frame, measures the region, sets new scales and, for a filter-wheel camera, changes the
 * exposures before the next grab. The tables therefore have to be built before the first frame,
 * which the constructor does.
 */
#include "childdriver/filters/cv_auto_white_balance.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include "childdriver/filters/colour_layout.h"
#include "childdriver/filters/region_stats.h"
#include "childdriver/image/cv_image_pool.h"
#include "childdriver/primitives/prim_ops.h"

namespace CV {

namespace {

constexpr std::int32_t kLimit8 = 255;
constexpr std::int32_t kLimit16 = 65535;

// Means that count as balanced, by the frame's bit depth.
struct MeanWindow {
    std::uint32_t low;
    std::uint32_t high;
};
// Both bounds are inclusive. kWindowDeep applies to every bit depth other than 8; its bounds are
// 80 x 257 and 200 x 257.
constexpr MeanWindow kWindow8 = {80, 199};
constexpr MeanWindow kWindowDeep = {20560, 51400};

bool InWindow(std::uint32_t mean, const MeanWindow& window) { return mean >= window.low && mean <= window.high; }

constexpr bool FitsInt32(std::uint64_t v) { return v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()); }

// scale x exposure in extended precision, truncated to 64 bits.
std::uint64_t Stretch(float scale, std::uint64_t exposure) {
    // For example, scale 1.5 and exposure 1001 give 1501.5, which is returned as 1501.
    const long double product = static_cast<long double>(scale) * static_cast<long double>(exposure);
    // Written as a negated comparison so that a NaN product gives 0 as well as a negative one.
    if (!(product >= 0)) return 0;
    // Converting a floating-point value beyond the 64-bit range is undefined, so large and
    // infinite products are capped before the cast.
    if (product >= 18446744073709551615.0L) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(product);
}

// The table of each position of an interleaved pixel: a colour's table, or
// the identity for the filler.
template <class Table>
std::array<const std::int32_t*, 4> TablesByPosition(const ColourLayout& layout, const Table& red, const Table& green,
                                                    const Table& blue, const Table& identity) {
    // Starting from the identity in all four places keeps a filler sample unchanged. With blue at
    // 0, green at 1 and red at 2 the result is blue, green, red, identity; a three-sample lookup
    // ignores the last entry.
    std::array<const std::int32_t*, 4> tables = {identity.data(), identity.data(), identity.data(), identity.data()};
    tables[layout.red] = red.data();
    tables[layout.green] = green.data();
    tables[layout.blue] = blue.data();
    return tables;
}

// Any status other than PRIM_OK counts as a failure here.
FilterStatus LookupStatus(PrimStatus status) { return status == PRIM_OK ? kFilterWrote : kFilterCannotProduce; }

// One-channel lookup on each of the three planes with its colour's table.
// The first failure (a 16-bit table block can run out of memory) fails the
// whole frame, whatever planes were rescaled before it.
template <class T, class Table, class Lookup>
FilterStatus LookupPlanes(const std::array<T*, 3>& planes, const std::array<const Table*, 3>& tables,
                          std::int32_t step, PrimSize roi, const Table& levels, Lookup lookup) {
    // One count serves all three lookups because the colour tables and the levels share the type
    // Table and so have the same length.
    const auto n = static_cast<std::int32_t>(levels.size());
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const PrimStatus status = lookup(planes[i], step, roi, tables[i]->data(), levels.data(), n);
        if (status != PRIM_OK) return kFilterCannotProduce;
    }
    return kFilterWrote;
}

}  // namespace

CvAutoWhiteBalance::CvAutoWhiteBalance(bool calculateOnAllFrames) : m_calculateOnAllFrames(calculateOnAllFrames) {
    // The member initialisers set the scale values but leave the tables all zero; this call fills
    // them, so that a frame processed before any Preprocess gets the default scales.
    SetScales(kDefaultRedScale, kDefaultGreenScale, kDefaultBlueScale);
}

void CvAutoWhiteBalance::SetRedScale(float scale) {
    // Both widths are rebuilt on every change, because Process picks the table by the frame's
    // sample size, which is not known here.
    m_redScale = scale;
    BuildScaleTable(scale, kLimit8, m_red8.data(), m_red8.size());
    BuildScaleTable(scale, kLimit16, m_red16.data(), m_red16.size());
}

void CvAutoWhiteBalance::SetGreenScale(float scale) {
    m_greenScale = scale;
    BuildScaleTable(scale, kLimit8, m_green8.data(), m_green8.size());
    BuildScaleTable(scale, kLimit16, m_green16.data(), m_green16.size());
}

void CvAutoWhiteBalance::SetBlueScale(float scale) {
    m_blueScale = scale;
    BuildScaleTable(scale, kLimit8, m_blue8.data(), m_blue8.size());
    BuildScaleTable(scale, kLimit16, m_blue16.data(), m_blue16.size());
}

void CvAutoWhiteBalance::SetScales(float red, float green, float blue) {
    SetRedScale(red);
    SetGreenScale(green);
    SetBlueScale(blue);
}

// Checks everything before the first write, then copies the input and applies the tables in place
// to the copy. The output format is read from out as the caller set it, but the layout comes from
// the input, whose format is also the one reported back.
FilterStatus CvAutoWhiteBalance::Process(const CvInImageBufferStruct* in, CvOutImageBufferStruct* out) {
    if (in == nullptr || out == nullptr) return kPipelineBadArgument;
    // A frame without a camera is not turned away; it is then judged by its formats alone.
    const CvFilterCamera* camera = FilterCameraOf(in);
    if (camera != nullptr && camera->GetImageFormat() == cvCameraImageFormatMonochrome) return kFilterPassThrough;
    if (!IsColourOutputFormat(out->imageFormat)) return kFilterPassThrough;
    const ColourLayout* layout = ColourLayoutOf(in->imageFormat);
    // Every depth other than 8 is taken as two bytes per sample, and a layout of the other width
    // is refused below.
    const std::uint32_t sampleBytes = in->bitDepth == 8 ? 1 : 2;
    if (layout == nullptr || layout->sampleBytes != sampleBytes) return kFilterFormatHasNoLayout;

    const std::uint32_t w = in->width;
    const std::uint32_t h = in->height;
    const std::uint64_t frameBytes = layout->FrameBytes(w, h);
    // Computed in 64 bits and checked against the signed 32-bit range, because GreyWorld and
    // GreyWorld_16Bit compute the same row step in 32 bits.
    const std::uint64_t rowBytes = std::uint64_t{w} * layout->pixelStep * sampleBytes;
    if (in->size < frameBytes || (in->size != 0 && in->data == nullptr) || !FitsInt32(rowBytes) || !FitsInt32(h)) {
        return kPipelineBadArgument;
    }
    if (const FilterStatus status = CheckOutputCapacity(out, in->size); status != kFilterWrote) return status;
    // The whole input size is copied, including bytes past the frame. memmove allows the buffers
    // to overlap; when both are the same buffer, the input itself is rescaled.
    if (in->size != 0 && out->data != in->data) std::memmove(out->data, in->data, in->size);

    if (frameBytes != 0) {
        const std::uint64_t plane = std::uint64_t{w} * h * sampleBytes;
        std::uint8_t* base = out->data;
        // Planes follow each other without gaps: 640 x 480 at 8 bits puts them at offsets 0,
        // 307200 and 614400. For interleaved layouts these addresses are not used and all three
        // colour pointers are the frame start.
        std::uint8_t* planes[3] = {base, base + plane, base + 2 * plane};
        std::uint8_t* red = layout->IsPlanar() ? planes[layout->red] : base;
        std::uint8_t* green = layout->IsPlanar() ? planes[layout->green] : base;
        std::uint8_t* blue = layout->IsPlanar() ? planes[layout->blue] : base;
        const auto step = static_cast<std::uint8_t>(layout->pixelStep);
        const FilterStatus status =
            sampleBytes == 1
                ? GreyWorld(base, red, green, blue, w, h, step, in->imageFormat)
                : GreyWorld_16Bit(reinterpret_cast<std::uint16_t*>(base), reinterpret_cast<std::uint16_t*>(red),
                                  reinterpret_cast<std::uint16_t*>(green), reinterpret_cast<std::uint16_t*>(blue),
                                  w, h, step, in->imageFormat);
        // Leaves out's size, format and dimensions as they were, although its samples may already
        // be partly rescaled.
        if (status != kFilterWrote) return status;
    }
    out->size = in->size;
    out->imageFormat = in->imageFormat;
    out->width = w;
    out->height = h;
    return kFilterWrote;
}

// With pixelStep 1 only the three plane pointers are used and format is not consulted; otherwise
// only data is used, and format decides which table each sample position gets.
FilterStatus CvAutoWhiteBalance::GreyWorld(std::uint8_t* data, std::uint8_t* red, std::uint8_t* green,
                                           std::uint8_t* blue, std::uint32_t width, std::uint32_t height,
                                           std::uint8_t pixelStep, std::uint32_t format) const {
    const LevelTable8& levels = IdentityLevels8();
    const std::int32_t n = static_cast<std::int32_t>(levels.size());
    const PrimSize roi{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    const std::int32_t step = static_cast<std::int32_t>(width) * pixelStep;
    if (pixelStep == 1) {
        return LookupPlanes<std::uint8_t>({red, green, blue}, {&m_red8, &m_green8, &m_blue8}, step, roi, levels,
                                          prim_lut_8u_c1_inplace);
    }
    const ColourLayout* layout = ColourLayoutOf(format);
    // A pixelStep that does not fit the format leaves the samples unchanged and still returns
    // kFilterWrote.
    if (layout == nullptr || layout->pixelStep != pixelStep || (pixelStep != 3 && pixelStep != 4)) return kFilterWrote;
    const auto values = TablesByPosition(*layout, m_red8, m_green8, m_blue8, levels);
    const std::array<const std::int32_t*, 4> allLevels = {levels.data(), levels.data(), levels.data(), levels.data()};
    const std::array<std::int32_t, 4> counts = {n, n, n, n};
    const PrimStatus status =
        pixelStep == 3 ? prim_lut_8u_c3_inplace(data, step, roi, values.data(), allLevels.data(), counts.data())
                       : prim_lut_8u_c4_inplace(data, step, roi, values.data(), allLevels.data(), counts.data());
    return LookupStatus(status);
}

FilterStatus CvAutoWhiteBalance::GreyWorld_16Bit(std::uint16_t* data, std::uint16_t* red, std::uint16_t* green,
                                                 std::uint16_t* blue, std::uint32_t width, std::uint32_t height,
                                                 std::uint8_t pixelStep, std::uint32_t format) const {
    const LevelTable16& levels = IdentityLevels16();
    const std::int32_t n = static_cast<std::int32_t>(levels.size());
    const PrimSize roi{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    // The step is in bytes, hence the factor 2 for 16-bit samples: 640 pixels of three samples
    // give 3840.
    const std::int32_t step = static_cast<std::int32_t>(width) * pixelStep * 2;
    if (pixelStep == 1) {
        return LookupPlanes<std::uint16_t>({red, green, blue}, {&m_red16, &m_green16, &m_blue16}, step, roi, levels,
                                           prim_lut_16u_c1_inplace);
    }
    const ColourLayout* layout = ColourLayoutOf(format);
    if (layout == nullptr || pixelStep != 3) return kFilterWrote;
    const auto values = TablesByPosition(*layout, m_red16, m_green16, m_blue16, levels);
    const std::array<const std::int32_t*, 3> allLevels = {levels.data(), levels.data(), levels.data()};
    const std::array<std::int32_t, 3> counts = {n, n, n};
    return LookupStatus(prim_lut_16u_c3_inplace(data, step, roi, values.data(), allLevels.data(), counts.data()));
}

void CvAutoWhiteBalance::StretchExposures(CvFilterCamera& camera) const {
    camera.SetRGBFilterRedExposure(Stretch(m_redScale, camera.GetRGBFilterRedExposure()));
    camera.SetExposure(Stretch(m_greenScale, camera.GetExposure()));
    camera.SetRGBFilterBlueExposure(Stretch(m_blueScale, camera.GetRGBFilterBlueExposure()));
    camera.UpdateSettingsOnCamera();
}

// Each pass grabs, measures and rescales, and stops early once all three means lie in the window.
// Scales and means live in the object, so those of completed passes remain when a later pass
// fails.
CameraStatus CvAutoWhiteBalance::Preprocess(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                            std::uint32_t height, CvFilterCamera* camera) {
    if (camera == nullptr || width == 0 || height == 0) return kCamOutOfRange;
    for (int frame = 0; frame < kMaxPreprocessFrames; ++frame) {
        CvExImage* taken = nullptr;
        const CameraStatus grabbed = camera->GetOneImage(&taken);
        // Given back (to its pool, or deleted) before the next frame is taken and before returning.
        const CvImageHandle image(taken);
        if (grabbed != kCamSuccess) return grabbed;
        if (image == nullptr) return kCamNoImage;
        // Without a Bayer pipeline the frame is measured as grabbed. A pass-through status is
        // accepted too.
        if (CvImagePipeline* bayer = camera->GetBayerPipeline(); bayer != nullptr) {
            bool ready = false;
            const FilterStatus status = bayer->ProcessImage(image.get(), &ready);
            if (status != kFilterWrote && status != kFilterPassThrough) return status;
        }

        // The region as far as it lies inside the frame; the clipped size
        // holds for the following frames.
        const std::uint32_t frameWidth = image->GetWidth();
        const std::uint32_t frameHeight = image->GetHeight();
        // Must precede the clipping, since the unsigned subtractions would wrap for a start
        // outside the frame. With x 600, width 200 and a 640-pixel frame, the width becomes 40.
        if (x >= frameWidth || y >= frameHeight) return kCamOutOfRange;
        width = std::min(width, frameWidth - x);
        height = std::min(height, frameHeight - y);

        // The smaller of the image size and the buffer capacity bounds what the statistics are
        // told they may read.
        const FrameView view{static_cast<const std::uint8_t*>(image->GetImageData()),
                             std::min(image->GetImageSize(), image->GetBufferCapacity()), frameWidth, frameHeight,
                             image->GetImageFormat()};
        const FilterStatus measured = RegionMeanOrMaxRGBByFormat(view, {x, y, width, height}, kRegionMean,
                                                                 &m_redMean, &m_greenMean, &m_blueMean);
        if (measured != kFilterWrote) return measured;

        // A dark frame (any zero mean) says nothing about the colours: the
        // scales stay as they are.
        if (m_redMean != 0 && m_greenMean != 0 && m_blueMean != 0) {
            // The average cancels out, leaving green / red and green / blue as the scales. Means
            // of 100, 120 and 80 give average 100 and gain 1.2, so red gets 1.2 and blue 1.5,
            // which brings both to 120. The zero check above keeps these divisions defined.
            const float r = static_cast<float>(m_redMean);
            const float g = static_cast<float>(m_greenMean);
            const float b = static_cast<float>(m_blueMean);
            const float average = (r + g + b) / 3.0f;
            const float k = average / g;
            const float gain = 1.0f / k;
            const float blueScale = (average / b) * gain;
            const float redScale = gain * (average / r);
            SetRedScale(redScale);
            SetGreenScale(1.0f);
            SetBlueScale(blueScale);
            if (camera->GetImageFormat() == cvCameraImageFormatRGBFilterWheel) StretchExposures(*camera);
        }

        const MeanWindow& window = image->GetBitDepth() == 8 ? kWindow8 : kWindowDeep;
        // Tests the means measured on this frame, before the new scales had any effect; a zero
        // mean lies below both windows, so a dark frame leads to another pass.
        if (InWindow(m_redMean, window) && InWindow(m_greenMean, window) && InWindow(m_blueMean, window)) {
            return kCamSuccess;
        }
    }
    // Running out of frames is not an error: the last scales set stay in force even if no frame
    // reached the window.
    return kCamSuccess;
}

}  // namespace CV
