// White balance: three colour scales applied to colour frames through
// per-channel lookup tables, and their grey-world computation.
//
// As a filter it rescales every colour frame that passes it. Preprocess
// takes frames from a camera, measures the mean of each colour over a
// region and scales red and blue so that their means match the green mean;
// for a filter-wheel camera it also stretches the per-colour exposures.
//
// The object is large (six tables, most of it the three 16-bit ones): create
// it on the heap. The tables are not locked: a scale change rebuilds them,
// so scales are changed while no frame is being processed.
#pragma once

#include <cstdint>

#include "childdriver/filters/cv_filter_camera.h"
#include "childdriver/filters/level_tables.h"
#include "childdriver/image/cv_image_filter.h"

namespace CV {

class CvAutoWhiteBalance : public CvImageFilter {
public:
    static constexpr float kDefaultRedScale = 1.16f;
    static constexpr float kDefaultGreenScale = 1.0f;
    static constexpr float kDefaultBlueScale = 1.88f;
    static constexpr std::uint32_t kInitialMean = 128;
    // Frames Preprocess takes at most.
    static constexpr int kMaxPreprocessFrames = 6;

    explicit CvAutoWhiteBalance(bool calculateOnAllFrames = false);
    CvAutoWhiteBalance(const CvAutoWhiteBalance&) = default;
    CvAutoWhiteBalance& operator=(const CvAutoWhiteBalance&) = default;

    float GetRedScale() const { return m_redScale; }
    float GetGreenScale() const { return m_greenScale; }
    float GetBlueScale() const { return m_blueScale; }
    // Store the scale and rebuild that colour's two tables.
    void SetRedScale(float scale);
    void SetGreenScale(float scale);
    void SetBlueScale(float scale);
    // Stored only; the filter does not read it.
    void SetCalculateValuesOnAllFrames(bool on) { m_calculateOnAllFrames = on; }

    // The means the last Preprocess step measured.
    std::uint32_t GetRedMean() const { return m_redMean; }
    std::uint32_t GetGreenMean() const { return m_greenMean; }
    std::uint32_t GetBlueMean() const { return m_blueMean; }

    // Writes the input frame, rescaled, into out (in its own buffer when
    // out's samples are not the input's). kFilterPassThrough for monochrome
    // cameras and non-colour output formats; kFilterFormatHasNoLayout for a
    // format without a layout at the frame's bit depth; kFilterCannotProduce
    // when a lookup primitive fails (the frame then fails);
    // kPipelineBadArgument when the input does not hold its frame;
    // kFilterOutputTooSmall when out cannot take it.
    FilterStatus Process(const CvInImageBufferStruct* in, CvOutImageBufferStruct* out) override;
    FilterStatus Init(std::uint32_t, std::uint32_t) override { return kFilterWrote; }
    FilterStatus SetOutputFormat(std::uint32_t) override { return kFilterWrote; }

    // Apply the 8-bit (16-bit) tables in place to a frame of width x height
    // pixels whose colours start at red, green and blue: planes
    // (pixelStep 1) or interleaved samples (pixelStep 3 or 4, laid out as
    // format says). 0, or kFilterCannotProduce when a primitive fails.
    FilterStatus GreyWorld(std::uint8_t* data, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue,
                           std::uint32_t width, std::uint32_t height, std::uint8_t pixelStep,
                           std::uint32_t format) const;
    FilterStatus GreyWorld_16Bit(std::uint16_t* data, std::uint16_t* red, std::uint16_t* green,
                                 std::uint16_t* blue, std::uint32_t width, std::uint32_t height,
                                 std::uint8_t pixelStep, std::uint32_t format) const;

    // Grey-world scales over the region (x, y, width, height) of up to six
    // frames from camera, each run through the camera's Bayer pipeline. The
    // region is clipped to the frame; an empty one (also one that starts
    // outside the frame) gives kCamOutOfRange. A frame with any zero mean
    // keeps the scales. Returns the first failing status of the camera's
    // grab, its Bayer pipeline or the statistics (kFilterNoLayoutForRegion for
    // a frame without colours).
    CameraStatus Preprocess(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                            CvFilterCamera* camera);

private:
    void SetScales(float red, float green, float blue);
    // Stretches a filter-wheel camera's exposures by the scales.
    void StretchExposures(CvFilterCamera& camera) const;

    std::uint32_t m_redMean = kInitialMean;
    std::uint32_t m_greenMean = kInitialMean;
    std::uint32_t m_blueMean = kInitialMean;
    bool m_calculateOnAllFrames;
    float m_redScale = kDefaultRedScale;
    float m_greenScale = kDefaultGreenScale;
    float m_blueScale = kDefaultBlueScale;
    LevelTable8 m_red8{};
    LevelTable8 m_green8{};
    LevelTable8 m_blue8{};
    LevelTable16 m_red16{};
    LevelTable16 m_green16{};
    LevelTable16 m_blue16{};
};

}  // namespace CV
