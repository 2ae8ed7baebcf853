// Pixel aspect-ratio correction of Vantrel frames, before demosaicing.
//
// In symmetrical binning b (2 to 4) same-colour samples are averaged
// horizontally so that the width shrinks by b. In RTV mode the width shrinks
// by a factor that follows the sensor width and the rows are doubled: the
// delivered row pairs are spread apart and the rows in between interpolated
// colour by colour. The corrected frame keeps its image format.
#pragma once

#include <cstdint>

#include "childdriver/filters/cv_filter_camera.h"
#include "childdriver/image/cv_image_filter.h"
#include "childdriver/orva_api.h"

namespace CV {

// A Bayer mosaic to be corrected: bytes is what the buffer holds.
struct MosaicIn {
    const std::uint8_t* data = nullptr;
    std::uint64_t bytes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitDepth = 0;
};

// Where a correction writes: capacity bytes at data; the correction fills
// width, height and size (the bytes it wrote).
struct MosaicOut {
    std::uint8_t* data = nullptr;
    std::uint64_t capacity = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t size = 0;
};

class CvVantrelRatioCorrection : public CvImageFilter {
public:
    // The output format is stored but never used: a corrected frame keeps
    // its input's format. Cameras build the filter with 0.
    explicit CvVantrelRatioCorrection(std::uint16_t outputFormat = 0) : m_outputFormat(outputFormat) {}

    // kFilterPassThrough for frames of other cameras and for Vantrel frames
    // without RTV and with binning below 2 (or above 4, which has no rule);
    // kFilterWrote with the corrected frame; kPipelineBadArgument when the
    // input does not hold its frame (or is not a Bayer mosaic of pattern 5 to
    // 8 in RTV mode); kFilterOutputTooSmall when the result does not fit.
    FilterStatus Process(const CvInImageBufferStruct* in, CvOutImageBufferStruct* out) override;
    FilterStatus Init(std::uint32_t, std::uint32_t) override { return kFilterWrote; }
    FilterStatus SetOutputFormat(std::uint32_t format) override {
        m_outputFormat = format;
        return kFilterWrote;
    }
    std::uint32_t GetOutputFormat() const { return m_outputFormat; }

    // Averages the frame horizontally by binning (1 to 4): width
    // AveragedWidth(width, binning), same height. out may start where in
    // starts; any other overlap is refused (kPipelineBadArgument).
    static FilterStatus CorrectHorizontalRatio(const MosaicIn& in, std::uint32_t binning, MosaicOut& out);
    // RTV: averages by the factor of the sensor width (2048: 3, 2560: 4,
    // other: 1), spreads the rows to twice the height and interpolates the
    // rows in between with the colour pattern (5 to 8). Frames too small to
    // interpolate get zero rows in between, so every byte reported is written.
    // out must not overlap in (kPipelineBadArgument).
    static FilterStatus CorrectRTV(const MosaicIn& in, std::uint32_t colourPattern, std::uint32_t ccdWidth,
                                   MosaicOut& out);
    // Width reduction factor of RTV mode for a sensor width.
    static std::uint32_t RtvFactor(std::uint32_t ccdWidth);

    // The API's vertical zoom by two of a Bayer frame: out gets in's width
    // and bit depth and, for formats 4 and 5, in's rows spread to out's
    // height and interpolated by in's Bayer pattern. Other formats write only
    // width and bit depth. cverrInvalidParameterValue when in does not hold
    // its frame, its Bayer pattern is not 0 to 3, or out's height is not
    // twice in's; cverrBufferTooSmall when out's buffer cannot take the
    // result. Nothing is written on failure. out's buffer may be in's own
    // buffer; any other overlap is refused.
    static Orva_Err BayerZoomVertical(const Orva_Frame* in, Orva_Frame* out);

private:
    std::uint32_t m_outputFormat;
};

}  // namespace CV
