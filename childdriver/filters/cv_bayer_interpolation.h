// Demosaic of Bayer frames into the colour output formats.
//
// The mosaic is split into three quarter-size planes (red, green, blue) in
// one pass, the green of each block being (g1 >> 1) + (g2 >> 1) of its two
// greens; the quarters are enlarged by two in each direction with the resize
// primitive (nearest, linear or cubic) and the three full planes are packed
// into the output layout by the interleave primitive (the planar formats take
// the enlarged planes directly).
//
// The work planes and the resize's prepared tables live with the filter:
// Init allocates the planes for the pipeline's frame size (every later frame
// of that size or smaller reuses them) and prepares the resize for frames of
// that size, algorithm and sample width; a frame of another shape prepares
// the resize again once. A frame of the prepared shape allocates nothing.
#pragma once

#include <array>
#include <cstdint>

#include "childdriver/filters/prim_block.h"
#include "childdriver/image/cv_image_filter.h"
#include "childdriver/primitives/prim_types.h"
#include "childdriver/primitives/resize_plan.h"

namespace CV {

class CvBayerInterpolation : public CvImageFilter {
public:
    // Algorithm settings: 2 nearest, 4 cubic, every other value linear (1 is
    // what the cameras build the filter with).
    static constexpr std::uint16_t kAlgorithmLinear = 1;
    static constexpr std::uint16_t kAlgorithmNearest = 2;
    static constexpr std::uint16_t kAlgorithmCubic = 4;

    CvBayerInterpolation(std::uint16_t algorithm, std::uint16_t outputFormat)
        : m_algorithm(algorithm), m_outputFormat(outputFormat) {}
    CvBayerInterpolation(const CvBayerInterpolation&) = delete;
    CvBayerInterpolation& operator=(const CvBayerInterpolation&) = delete;

    // Allocates the work planes for frames of up to width x height pixels,
    // releasing the previous ones. Always 0; when a plane cannot be had the
    // filter stays without buffers and Process answers kFilterBuffersMissing.
    FilterStatus Init(std::uint32_t width, std::uint32_t height) override;
    FilterStatus SetOutputFormat(std::uint32_t format) override {
        m_outputFormat = format;
        return kFilterWrote;
    }
    std::uint32_t GetOutputFormat() const { return m_outputFormat; }
    FilterStatus SetAlgorithm(std::uint16_t algorithm) {
        m_algorithm = algorithm;
        return kFilterWrote;
    }
    std::uint16_t GetAlgorithm() const { return m_algorithm; }
    bool BuffersAllocated() const { return m_buffersAllocated; }

    // For Bayer inputs (formats 4 and 5) the output format's bytes per pixel
    // times the input size (at most 0xFFFFFFFF); the input size otherwise.
    std::uint32_t GetNeededOutputBufferSize(const CvInImageBufferStruct* in) override;

    // kFilterWrote with the colour frame in out. Otherwise out's size, format
    // and dimensions stay as they were, and:
    //   kFilterPassThrough (31): the input is not a Bayer frame, or the output
    //     format is not a colour output format;
    //   kFilterBuffersMissing (28): before Init, or a frame larger than the
    //     work planes;
    //   kFilterFormatHasNoLayout (29): odd width or height, a colour pattern
    //     other than 5 to 8, or an output format whose sample width differs
    //     from the frame's (8-bit mosaics to formats 6, 8, 9, 11, 12, 13;
    //     16-bit mosaics to 7 and 10);
    //   kPipelineBadArgument (3): the input does not hold its frame;
    //   kFilterOutputTooSmall (32): out cannot take the result;
    //   kFilterCannotProduce (5): a primitive failed, or the resize tables of
    //     a new frame shape could not be made (the status is kept in
    //     LastPrimitiveStatus), so no half-made frame is delivered.
    // Only the last status may leave bytes in out's buffer.
    FilterStatus Process(const CvInImageBufferStruct* in, CvOutImageBufferStruct* out) override;

    // The status of the primitive that failed the last frame (PRIM_OK after a
    // frame that succeeded).
    PrimStatus LastPrimitiveStatus() const { return m_lastPrimStatus; }

    // The resize kind of an algorithm setting.
    static PrimInterpolation InterpolationOf(std::uint16_t algorithm);

private:
    // Where the demosaic writes.
    struct Target {
        std::uint8_t* data;
        std::uint32_t format;
    };

    // Split, green merge, resize and packing of a checked frame; the
    // primitive status of the first failing step, or PRIM_OK.
    PrimStatus BayerUsingSSE(const CvInImageBufferStruct& in, const Target& out);
    // Makes the resize plan fit w/2 x h/2 quarters enlarged to w x h, unless it does.
    PrimStatus PrepareResize(PrimSampleType sampleType, std::uint32_t width, std::uint32_t height,
                             PrimInterpolation kind);
    template <class T>
    PrimStatus Demosaic(const T* mosaic, std::uint32_t width, std::uint32_t height, std::uint32_t colourPattern,
                        PrimInterpolation kind, const Target& out);
    void Release();

    // Work planes: red, green, blue, then the X plane of 255 bytes.
    enum Plane { kRed, kGreen, kBlue, kX, kPlaneCount };
    // Quarter planes: red, merged green, blue.
    enum Quarter { kQuarterRed, kQuarterGreen, kQuarterBlue, kQuarterCount };

    std::uint16_t m_algorithm;
    std::uint32_t m_outputFormat;
    bool m_buffersAllocated = false;
    std::array<PrimBytes, kPlaneCount> m_planes;
    std::array<PrimBytes, kQuarterCount> m_quarters;
    PrimResizePlan m_plan;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    PrimStatus m_lastPrimStatus = PRIM_OK;
};

}  // namespace CV
