// The geometric stages of the display pipeline: ratio correction, line
// doubling, reduction, demosaic and enlargement.
#include <algorithm>
#include <cstring>

#include "capture/display/bayer_demosaic.h"
#include "capture/display/display_pipeline.h"
#include "capture/display/image_format.h"
#include "capture/display/pixel_kernels.h"
#include "tessmar_profile.h"

namespace orva::capture {

namespace {

bool IsBayer(std::uint32_t format) { return format == cvfmtBayer8 || format == cvfmtBayer16; }

// Offsets are divided as unsigned values.
std::int32_t DivideOffset(std::int32_t offset, std::uint32_t by) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) / by);
}

// Averages f samples from columns of the same parity, so that the two colours of a mosaic row stay
// apart. Each group of 2 x f columns gives two output samples: with f = 2, the samples 10 20 30 40
// give (10 + 30) / 2 = 20 and (20 + 40) / 2 = 30. Columns past the last whole group are dropped.
template <typename T>
void AverageColumns(const Orva_Frame& in, Orva_Frame& out, std::uint32_t f) {
    const T* src = static_cast<const T*>(in.pBuffer);
    T* dst = static_cast<T*>(out.pBuffer);
    const std::uint32_t groups = in.width / (2 * f);
    for (std::uint32_t y = 0; y < in.height; ++y) {
        const T* s = src + std::uint64_t{y} * in.width;
        T* d = dst + std::uint64_t{y} * out.width;
        for (std::uint32_t g = 0; g < groups; ++g, s += 2 * f) {
            std::uint32_t even = 0, odd = 0;
            for (std::uint32_t i = 0; i < f; ++i) {
                even += s[2 * i];
                odd += s[2 * i + 1];
            }
            // 2 and 4 divide by shifting, 3 by dividing (truncating).
            if (f == 3) {
                even /= 3;
                odd /= 3;
            } else {
                // f / 2 is the shift: 1 for a factor of 2, and 2 for a factor of 4.
                even >>= f / 2;
                odd >>= f / 2;
            }
            *d++ = static_cast<T>(even);
            *d++ = static_cast<T>(odd);
        }
    }
}

// Keeps every step-th sample of every step-th row (mono, and pixels of
// `keep` samples out of `stride`), or the 2 x 2 cell at every step-th cell (Bayer).
template <typename T>
void KeepSamples(const Orva_Frame& in, Orva_Frame& out, std::uint32_t step) {
    const T* src = static_cast<const T*>(in.pBuffer);
    T* dst = static_cast<T*>(out.pBuffer);
    if (IsBayer(in.format)) {
        for (std::uint32_t oy = 0; oy < out.height; ++oy) {
            // Rows are taken in pairs to keep the colour pattern: with a step of 2, output rows 0
            // 1 2 3 read input rows 0 1 4 5. Columns follow the same rule.
            const std::uint32_t sy = (oy / 2) * 2 * step + (oy & 1);
            const T* s = src + std::uint64_t{sy} * in.width;
            T* d = dst + std::uint64_t{oy} * out.width;
            for (std::uint32_t ox = 0; ox < out.width; ++ox) d[ox] = s[(ox / 2) * 2 * step + (ox & 1)];
        }
        return;
    }
    const std::uint32_t samples = BytesPerPixel(in.format) / sizeof(T);
    // The fourth byte of a BGRX pixel is left unwritten.
    const std::uint32_t keep = in.format == cvfmtBgrx32 ? 3 : samples;
    if (samples == 1) {
        for (std::uint32_t oy = 0; oy < out.height; ++oy) {
            const T* s = src + std::uint64_t{oy} * step * in.width;
            T* d = dst + std::uint64_t{oy} * out.width;
            if constexpr (sizeof(T) == 1) {
                pixels::ActivePixelKernels().keepEvery8(s, d, out.width, step);
            } else {
                for (std::uint32_t ox = 0; ox < out.width; ++ox)
                    d[ox] = s[std::uint64_t{ox} * step];
            }
        }
        return;
    }
    for (std::uint32_t oy = 0; oy < out.height; ++oy) {
        const T* s = src + std::uint64_t{oy} * step * in.width * samples;
        T* d = dst + std::uint64_t{oy} * out.width * samples;
        for (std::uint32_t ox = 0; ox < out.width; ++ox) {
            std::copy_n(s + std::uint64_t{ox} * step * samples, keep, d + std::uint64_t{ox} * samples);
        }
    }
}

}  // namespace

// ---- Ratio correction ---------------------------------------------------------------------

bool CRatioStage::Setup(const Orva_Frame* in, Orva_Frame* out, bool, DisplayTransform* transform) {
    const std::uint32_t f = params.factor;
    // Factors above 4 have no conversion: the frame passes.
    const bool pass = f <= 1 || f > 4;
    // The width is cut to whole groups of 2 x f columns, matching AverageColumns: 640 columns at
    // factor 3 lose 640 % 6 = 4 and give 636 / 3 = 212.
    const std::uint32_t width = pass ? in->width : (in->width - in->width % (2 * f)) / f;
    // EnsureBuffer fails only for a stage that has work, so this returns false and the chain
    // learns of the failure from Failed().
    if (!EnsureBuffer(CalcImageSize(in->format, width, in->height), pass, in, out)) return pass;
    if (pass) return true;
    out->width = width;
    out->size = CalcImageSize(in->format, width, in->height);
    transform->offsetX = DivideOffset(transform->offsetX, f);
    // Only the columns shrink, so the y axis of the transform stays as it is.
    transform->scaleX /= f;
    return false;
}

void CRatioStage::Process() {
    if (pass_) return;
    if (Is16BitFormat(in_->format)) AverageColumns<std::uint16_t>(*in_, *out_, params.factor);
    else AverageColumns<std::uint8_t>(*in_, *out_, params.factor);
}

// ---- Line doubling ------------------------------------------------------------------------

bool CLineDoubleStage::Setup(const Orva_Frame* in, Orva_Frame* out, bool,
                             DisplayTransform* transform) {
    // Equal scales or a non-Bayer frame pass, and a scaleY of exactly half scaleX doubles the
    // rows. Any other pair leaves the mode of the previous setup in force. The comparisons are
    // exact: 1.0 with 0.5 doubles, while 1.0 with 0.49 does not change the mode.
    if (params.scaleY == params.scaleX || !IsBayer(in->format)) mode_ = 1;
    else if (params.scaleY == params.scaleX * 0.5) mode_ = 2;
    const bool pass = mode_ == 1;
    const std::uint32_t height = pass ? in->height : 2 * in->height;
    if (!EnsureBuffer(CalcImageSize(in->format, in->width, height), pass, in, out)) return pass;
    if (pass) return true;
    out->height = height;
    out->size = CalcImageSize(in->format, in->width, height);
    // Doubling the rows multiplies the whole relation display = scale x frame + offset, so offset
    // and scale grow together.
    transform->offsetY *= 2;
    transform->scaleY *= 2;
    return false;
}

void CLineDoubleStage::Process() {
    if (!pass_) LineDoubleBayer(2, in_, out_);
}

// ---- Reduction ----------------------------------------------------------------------------

bool CReduceStage::Setup(const Orva_Frame* in, Orva_Frame* out, bool, DisplayTransform* transform) {
    const auto& percents = profile::kReductionPercents;
    const bool offered =
        std::find(percents.begin(), percents.end(), params.percent) != percents.end();
    // The replacement is stored in params, so GetParams reports 100 afterwards.
    if (!offered) params.percent = 100;
    // The step comes from integer division: an offered 50 gives 2, and 25 gives 4.
    step_ = offered ? 100 / params.percent : 1;
    std::uint32_t width = 0, height = 0;
    const std::uint32_t f = in->format;
    if (f == cvfmtMono8 || f == cvfmtMono16 || f == cvfmtBgr24 || f == cvfmtRgb48 ||
        f == cvfmtBgrx32) {
        // Rounds up because the first sample of a partial step is kept: 101 columns at step 2 give
        // 51, the last one read from column 100.
        width = (in->width + step_ - 1) / step_;
        height = (in->height + step_ - 1) / step_;
    } else if (IsBayer(f)) {
        // Counts two samples for each whole block of 2 x step, then up to two from the rest. At
        // step 2, 10 samples give 2 x 2 + 2 = 6 and 9 give 5, so KeepSamples stays within the row.
        const auto bayer = [this](std::uint32_t n) {
            return 2 * (n / (2 * step_)) + std::min(n % (2 * step_), 2u);
        };
        width = bayer(in->width);
        height = bayer(in->height);
    }
    // Formats without a reduction pass as they are.
    const bool pass = !offered || width == 0 || height == 0;
    if (!EnsureBuffer(CalcImageSize(f, width, height), pass, in, out)) return pass;
    if (pass) return true;
    out->width = width;
    out->height = height;
    out->size = CalcImageSize(f, width, height);
    transform->offsetX = DivideOffset(transform->offsetX, step_);
    transform->offsetY = DivideOffset(transform->offsetY, step_);
    transform->scaleX /= step_;
    transform->scaleY /= step_;
    return false;
}

void CReduceStage::Process() {
    if (pass_) return;
    if (Is16BitFormat(in_->format)) KeepSamples<std::uint16_t>(*in_, *out_, step_);
    else KeepSamples<std::uint8_t>(*in_, *out_, step_);
}

// ---- Demosaic -----------------------------------------------------------------------------

bool CDemosaicStage::Setup(const Orva_Frame* in, Orva_Frame* out, bool, DisplayTransform*) {
    // Width and height do not change here, so the transform needs no update. The format starts as
    // the input's and is replaced only for the two mosaic formats.
    std::uint32_t format = in->format;
    bool pass = true;
    const bool known = params.algorithm >= kDemosaicAverage && params.algorithm <= kDemosaicBicubicInteger;
    if (in->format == cvfmtBayer8) {
        // A negative outputFormat asks for the default, BGRX; any other number is taken as a
        // format and tested below.
        format = params.outputFormat < 0 ? static_cast<std::uint32_t>(cvfmtBgrx32)
                                         : static_cast<std::uint32_t>(params.outputFormat);
        // Only the 8-bit colour formats are written from 8-bit mosaics.
        pass = !(format == cvfmtRgbPlane8 || format == cvfmtBgr24 || format == cvfmtXrgb32 ||
                 format == cvfmtBgrx32 || format == cvfmtRgb24);
    } else if (in->format == cvfmtBayer16) {
        // A 16-bit mosaic has one output format, whatever outputFormat says.
        format = cvfmtRgb48;
        pass = false;
    }
    // The bicubic kinds write formats 8 to 12 only.
    if (params.algorithm >= kDemosaicBicubic && format == cvfmtRgbPlane8) pass = true;
    if (!known) pass = true;
    // Puts the input's format back, so that CalcImageSize is not asked about an arbitrary number
    // from outputFormat.
    if (pass) format = in->format;
    if (!EnsureBuffer(CalcImageSize(format, in->width, in->height), pass, in, out)) return pass;
    if (pass) return true;
    out->format = format;
    out->size = CalcImageSize(format, in->width, in->height);
    return false;
}

void CDemosaicStage::Process() {
    if (!pass_) DemosaicBayerFrame(params.algorithm, in_, out_);
}

// ---- Enlargement --------------------------------------------------------------------------

bool CEnlargeStage::Setup(const Orva_Frame* in, Orva_Frame* out, bool, DisplayTransform* transform) {
    // Any other percentage becomes 100 in params as well. The factor is then 1, for which no
    // format is served, so the stage passes.
    if (params.percent != 200 && params.percent != 400) params.percent = 100;
    factor_ = params.percent / 100;
    const std::uint32_t f = in->format;
    // Pixel replication of the formats it serves; the others pass.
    const bool served = factor_ == 2   ? f == cvfmtMono8 || f == cvfmtXrgb32 || f == cvfmtBgrx32
                        : factor_ == 4 ? f == cvfmtMono8 || f == cvfmtBgrx32
                                       : false;
    const bool pass = !served;
    const std::uint32_t width = pass ? in->width : in->width * factor_;
    const std::uint32_t height = pass ? in->height : in->height * factor_;
    if (!EnsureBuffer(CalcImageSize(f, width, height), pass, in, out)) return pass;
    if (pass) return true;
    out->width = width;
    out->height = height;
    out->size = CalcImageSize(f, width, height);
    // The transform built by the earlier stages is scaled as a whole: scale 0.5 and offset 3 at
    // factor 2 become 1.0 and 6.
    transform->offsetX *= static_cast<std::int32_t>(factor_);
    transform->offsetY *= static_cast<std::int32_t>(factor_);
    transform->scaleX *= factor_;
    transform->scaleY *= factor_;
    return false;
}

namespace {

// Replicates each pixel of a row k times; 4-byte pixels keep their first
// three bytes (the fourth stays 0).
template <std::uint32_t K>
void ReplicateRow(const std::uint8_t* s, std::uint8_t* d, std::uint32_t width, std::uint32_t bpp) {
    // Setup lets only one-byte and four-byte pixel formats get this far, so everything that is not
    // 1 is handled as 4.
    if (bpp == 1) {
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::uint32_t r = 0; r < K; ++r) d[x * K + r] = s[x];
        return;
    }
    for (std::uint32_t x = 0; x < width; ++x) {
        std::uint32_t v;
        // memcpy reads the pixel without needing 4-byte alignment. The mask then clears the top
        // byte of v, which is the fourth in memory on a little-endian machine.
        std::memcpy(&v, s + std::uint64_t{x} * 4, 4);
        v &= 0x00FFFFFFu;
        for (std::uint32_t r = 0; r < K; ++r) std::memcpy(d + (std::uint64_t{x} * K + r) * 4, &v, 4);
    }
}

}  // namespace

void CEnlargeStage::Process() {
    if (pass_) return;
    const std::uint32_t k = factor_;
    const std::uint32_t bpp = BytesPerPixel(in_->format);
    const auto* src = static_cast<const std::uint8_t*>(in_->pBuffer);
    auto* dst = static_cast<std::uint8_t*>(out_->pBuffer);
    const std::uint64_t outRow = std::uint64_t{out_->width} * bpp;
    for (std::uint32_t y = 0; y < in_->height; ++y) {
        const std::uint8_t* s = src + std::uint64_t{y} * in_->width * bpp;
        // Input row y fills output rows y x k to y x k + k - 1; at a factor of 4, row 3 starts at
        // output row 12.
        std::uint8_t* first = dst + std::uint64_t{y} * k * outRow;
        // The factor becomes a template argument, giving the inner loops a fixed count. A working
        // Setup leaves only 2 or 4 here.
        if (k == 2) ReplicateRow<2>(s, first, in_->width, bpp);
        else ReplicateRow<4>(s, first, in_->width, bpp);
        // The row is widened once and then copied to the k - 1 rows below it, so ReplicateRow has
        // to finish first.
        for (std::uint32_t r = 1; r < k; ++r) std::memcpy(first + r * outRow, first, outRow);
    }
}

}  // namespace orva::capture
