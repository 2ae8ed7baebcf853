/*
 * Corrects the proportions of mosaic frames by averaging samples across each row and, for RTV
 * frames, also doubling the number of rows. Process picks the correction from the frame's record
 * and copies the resulting shape to the output only on success. CorrectHorizontalRatio only
 * narrows the rows, whereas CorrectRTV also spreads them over twice the height and then has
 * FillSpreadRows fill the gaps. BayerZoomVertical does the same spreading and filling on a
 * caller's frame without averaging. The corrections check sizes, alignment and overlap first,
 * because the row routines work on raw typed pointers. The filter code here keeps no state between
 * frames.
 */
#include "childdriver/filters/cv_vantrel_ratio_correction.h"

#include <array>
#include <cstring>

#include "childdriver/filters/ratio_lines.h"

namespace CV {

namespace {

// Sensor widths that change the RTV width factor; any other gives 1.
struct RtvFactorEntry {
    // Compared for equality: a width between the entries does not take the nearest one.
    std::uint32_t ccdWidth;
    // Handed to AveragedWidth and AverageRows as the horizontal averaging factor.
    std::uint32_t factor;
};
constexpr std::array<RtvFactorEntry, 2> kRtvFactors = {{{2048, 3}, {2560, 4}}};

// Highest binning the horizontal correction accepts; Process passes frames with a higher one
// through.
constexpr std::uint32_t kMaxAveragedBinning = 4;

// Only a depth of exactly 8 is stored in one byte; 10, 12 or 16 bits take two.
std::uint32_t BytesPerSample(std::uint32_t bitDepth) { return bitDepth == 8 ? 1 : 2; }

// The input holds its frame, readable as samples of its depth.
bool HoldsFrame(const MosaicIn& in) {
    const std::uint32_t bps = BytesPerSample(in.bitDepth);
    const std::uint64_t bytes = std::uint64_t{in.width} * in.height * bps;
    // An empty frame counts as held even with a null pointer; the callers then skip the sample
    // work.
    if (bytes == 0) return true;
    if (in.data == nullptr || in.bytes < bytes) return false;
    // Two-byte samples are read through a uint16_t pointer, which needs an even address.
    return bps == 1 || reinterpret_cast<std::uintptr_t>(in.data) % alignof(std::uint16_t) == 0;
}

// Whether two byte ranges share any byte.
bool Overlap(const std::uint8_t* a, std::uint64_t aBytes, const std::uint8_t* b, std::uint64_t bBytes) {
    if (aBytes == 0 || bBytes == 0 || a == nullptr || b == nullptr) return false;
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    // The ranges are half open, so buffers that merely touch do not overlap: 50 bytes at 100 end
    // at 150, and a range starting at 150 shares nothing with them.
    return x < y + bBytes && y < x + aBytes;
}

// Writing out row by row from its start reads every input sample before it
// is overwritten when out starts where in starts (the rows only shrink);
// any other overlap would read samples already overwritten.
bool SafeInPlace(const std::uint8_t* in, std::uint64_t inBytes, const std::uint8_t* out, std::uint64_t outBytes) {
    return in == out || !Overlap(in, inBytes, out, outBytes);
}

bool CanTake(const MosaicOut& out, std::uint64_t bytes, std::uint32_t bps) {
    // The 32-bit limit belongs here because the callers store the byte count in a 32-bit size
    // after this check.
    if (bytes > out.capacity || bytes > UINT32_MAX) return false;
    if (bytes == 0) return true;
    return out.data != nullptr &&
           (bps == 1 || reinterpret_cast<std::uintptr_t>(out.data) % alignof(std::uint16_t) == 0);
}

// The casts depend on HoldsFrame and CanTake having checked the alignment. With spread set, the
// rows land at 4j and 4j + 3 of a frame of double height, leaving the two between them for
// FillSpreadRows.
template <class T>
void Average(const MosaicIn& in, std::uint32_t b, bool spread, std::uint8_t* out) {
    AverageRows(reinterpret_cast<const T*>(in.data), in.width, in.height, b, spread, reinterpret_cast<T*>(out));
}

template <class T>
void Interpolate(std::uint8_t* frame, std::uint32_t f, std::uint32_t H, std::uint32_t pattern) {
    InterpolateSpreadRows(reinterpret_cast<T*>(frame), f, H, pattern);
}

// Interpolates the empty rows of a spread frame of f x H samples; a frame
// too small to interpolate gets zero rows instead, so that it never carries
// whatever its buffer held before.
void FillSpreadRows(std::uint32_t bps, std::uint8_t* frame, std::uint32_t f, std::uint32_t H,
                    std::uint32_t pattern) {
    if (!CanInterpolate(f, H)) {
        const std::uint64_t rowBytes = std::uint64_t{f} * bps;
        for (std::uint32_t r = 0; r < H; ++r) {
            // Rows 4j + 1 and 4j + 2 are the ones the spreading leaves empty.
            if (r % 4 == 1 || r % 4 == 2) std::memset(frame + r * rowBytes, 0, rowBytes);
        }
        return;
    }
    if (bps == 1) {
        Interpolate<std::uint8_t>(frame, f, H, pattern);
    } else {
        Interpolate<std::uint16_t>(frame, f, H, pattern);
    }
}

}  // namespace

std::uint32_t CvVantrelRatioCorrection::RtvFactor(std::uint32_t ccdWidth) {
    for (const RtvFactorEntry& entry : kRtvFactors) {
        if (entry.ccdWidth == ccdWidth) return entry.factor;
    }
    return 1;
}

// Accepts a binning of 1 to 4, although Process calls it only for 2 to 4. On failure out keeps its
// dimensions and size. A result 640 wide and 480 high with 12-bit samples needs 640 x 480 x 2 =
// 614,400 bytes.
FilterStatus CvVantrelRatioCorrection::CorrectHorizontalRatio(const MosaicIn& in, std::uint32_t binning,
                                                              MosaicOut& out) {
    if (binning == 0 || binning > kMaxAveragedBinning || !HoldsFrame(in)) return kPipelineBadArgument;
    const std::uint32_t bps = BytesPerSample(in.bitDepth);
    const std::uint32_t nw = AveragedWidth(in.width, binning);
    const std::uint64_t bytes = std::uint64_t{bps} * nw * in.height;
    if (!CanTake(out, bytes, bps)) return kFilterOutputTooSmall;
    // Compares against the whole input buffer, not just the frame's bytes, so an output placed in
    // unused space behind the frame is refused too.
    if (!SafeInPlace(in.data, in.bytes, out.data, bytes)) return kPipelineBadArgument;
    if (bytes != 0) {
        if (bps == 1) {
            Average<std::uint8_t>(in, binning, false, out.data);
        } else {
            Average<std::uint16_t>(in, binning, false, out.data);
        }
    }
    out.width = nw;
    out.height = in.height;
    out.size = static_cast<std::uint32_t>(bytes);
    return kFilterWrote;
}

// The height doubles whatever the sensor width; only the averaging factor depends on it. An input
// of 600 rows averaged to 1000 samples of 16 bits gives 1200 rows and 2,400,000 bytes.
FilterStatus CvVantrelRatioCorrection::CorrectRTV(const MosaicIn& in, std::uint32_t colourPattern,
                                                  std::uint32_t ccdWidth, MosaicOut& out) {
    if (!HoldsFrame(in) || !IsBayerPattern(colourPattern)) return kPipelineBadArgument;
    const std::uint32_t bps = BytesPerSample(in.bitDepth);
    const std::uint32_t e = RtvFactor(ccdWidth);
    const std::uint32_t f = AveragedWidth(in.width, e);
    // Doubled in 64 bits so that a very tall input is refused below instead of wrapping to a small
    // height.
    const std::uint64_t H = 2ull * in.height;
    const std::uint64_t bytes = std::uint64_t{bps} * f * H;
    if (H > UINT32_MAX || !CanTake(out, bytes, bps)) return kFilterOutputTooSmall;
    // Spreading moves rows down: the result may not share a byte with the input.
    if (Overlap(in.data, in.bytes, out.data, bytes)) return kPipelineBadArgument;
    if (bytes != 0) {
        if (bps == 1) {
            Average<std::uint8_t>(in, e, true, out.data);
        } else {
            Average<std::uint16_t>(in, e, true, out.data);
        }
        // Must follow the averaging, since the gaps are interpolated from the rows it has just
        // written.
        FillSpreadRows(bps, out.data, f, static_cast<std::uint32_t>(H), colourPattern);
    }
    out.width = f;
    out.height = static_cast<std::uint32_t>(H);
    out.size = static_cast<std::uint32_t>(bytes);
    return kFilterWrote;
}

FilterStatus CvVantrelRatioCorrection::Process(const CvInImageBufferStruct* in, CvOutImageBufferStruct* out) {
    if (in == nullptr || out == nullptr) return kPipelineBadArgument;
    const CvFilterCamera* camera = FilterCameraOf(in);
    if (camera == nullptr || camera->GetModel() != kVantrelModel) return kFilterPassThrough;
    // RTV takes precedence over binning: an RTV frame is corrected whatever its binning mode, any
    // other frame only for modes 2 to 4.
    if (!in->rtv && (in->symmetricalBinningMode < 2 || in->symmetricalBinningMode > kMaxAveragedBinning)) {
        return kFilterPassThrough;
    }
    const MosaicIn mosaic{in->data, in->size, in->width, in->height, in->bitDepth};
    MosaicOut result{out->data, out->capacity};
    const FilterStatus status = in->rtv
        ? CorrectRTV(mosaic, in->colourPattern, camera->GetCCDWidth(), result)
        : CorrectHorizontalRatio(mosaic, in->symmetricalBinningMode, result);
    if (status != kFilterWrote) return status;
    out->width = result.width;
    out->height = result.height;
    out->size = result.size;
    // The result is still a mosaic of the same sample width, so the input's format carries over.
    out->imageFormat = in->imageFormat;
    return kFilterWrote;
}

// The caller sets out's height to twice the input's beforehand, for example 960 for 480; it is
// checked here, not written. Formats other than the two Bayer ones skip the zoom and only have
// their width and bit depth copied.
Orva_Err CvVantrelRatioCorrection::BayerZoomVertical(const Orva_Frame* in, Orva_Frame* out) {
    if (in == nullptr || out == nullptr) return cverrInvalidParameterValue;
    const bool isBayer = in->format == cvfmtBayer8 || in->format == cvfmtBayer16;
    if (isBayer) {
        const std::uint32_t bps = in->format == cvfmtBayer8 ? 1 : 2;
        const std::uint64_t inBytes = std::uint64_t{in->width} * in->height * bps;
        const std::uint64_t outBytes = 2 * inBytes;
        const auto* inData = static_cast<const std::uint8_t*>(in->pBuffer);
        auto* outData = static_cast<std::uint8_t*>(out->pBuffer);
        const bool aligned = bps == 1 || (reinterpret_cast<std::uintptr_t>(inData) % 2 == 0 &&
                                          reinterpret_cast<std::uintptr_t>(outData) % 2 == 0);
        // The zoom runs bottom-up, so out may be in's own buffer, but no
        // other overlap.
        if (in->bayerPattern > 3 || std::uint64_t{out->height} != 2ull * in->height || in->size < inBytes ||
            (inBytes != 0 && inData == nullptr) || !aligned ||
            (inData != outData && Overlap(inData, inBytes, outData, outBytes))) {
            return cverrInvalidParameterValue;
        }
        // Tested after the arguments, so that a short or absent output buffer is reported with its
        // own error code.
        if (outBytes > out->bufferSize || (outBytes != 0 && outData == nullptr)) return cverrBufferTooSmall;
        if (outBytes != 0) {
            const std::uint32_t f = in->width;
            const std::uint32_t H = out->height;
            // Bottom-up: row s moves to row 2s or 2s + 1, never above itself.
            for (std::uint32_t s = in->height; s-- > 0;) {
                // In place, row 0 is copied onto itself, which memmove allows and memcpy does not.
                std::memmove(outData + std::uint64_t{SpreadRow(s)} * f * bps, inData + std::uint64_t{s} * f * bps,
                             std::uint64_t{f} * bps);
            }
            // This frame type numbers its patterns 0 to 3, while the interpolation takes 5 to 8,
            // so pattern 2 becomes 7. In place, the fill also replaces what the moved rows left
            // behind in the gaps.
            FillSpreadRows(bps, outData, f, H, in->bayerPattern + 5);
        }
    }
    out->width = in->width;
    out->bitDepth = in->bitDepth;
    return cverrSuccess;
}

}  // namespace CV
