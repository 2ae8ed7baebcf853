// Auto exposure: finds a camera exposure that brings the brightest samples of
// a region close to full scale.
//
// The exposure step reads the region's maximum (per colour for colour
// frames) and sets a new exposure on the camera: a quarter when saturated,
// four times when dark, twice when dim, else scaled so that the maximum lands
// near full scale. CalculateExposure repeats it on single frames until the
// exposure settles. As a filter the step runs on every frame while the
// calculate-on-all-frames flag is set; the frame passes unchanged.
#pragma once

#include <cstdint>

#include "childdriver/filters/cv_filter_camera.h"
#include "childdriver/filters/region_stats.h"
#include "childdriver/image/cv_image_filter.h"

namespace CV {

class CvAutoExposure : public CvImageFilter {
public:
    // Passes CalculateExposure takes at most.
    static constexpr int kMaxPasses = 10;

    explicit CvAutoExposure(bool calculateOnAllFrames = false) : m_calculateOnAllFrames(calculateOnAllFrames) {}
    CvAutoExposure(const CvAutoExposure&) = default;
    CvAutoExposure& operator=(const CvAutoExposure&) = default;

    // The region becomes the whole width x height frame.
    FilterStatus Init(std::uint32_t width, std::uint32_t height) override;
    FilterStatus SetOutputFormat(std::uint32_t) override { return kFilterWrote; }
    void SetCalculateValuesOnAllFrames(bool on) { m_calculateOnAllFrames = on; }
    bool GetCalculateValuesOnAllFrames() const { return m_calculateOnAllFrames; }
    FrameRegion GetRegion() const { return m_region; }

    // The exposure step on the frame's camera. kFilterPassThrough when the
    // flag is off, the record names no camera, the region lies outside the
    // frame, or the step ran (the frame is never changed); the statistics'
    // status (kFilterNoLayoutForRegion) for a frame they cannot read.
    FilterStatus Process(const CvInImageBufferStruct* in, CvOutImageBufferStruct* out) override;

    // The exposure steps for a frame of bitDepth bits whose region has the
    // given maximum (per colour). A zero maximum (a region without light)
    // keeps the exposure. The new exposure lies within the camera's limits.
    // Always 0.
    static CameraStatus AutoExposeMono(CvFilterCamera* camera, std::uint32_t bitDepth, std::uint32_t maximum);
    static CameraStatus AutoExposeRGB(CvFilterCamera* camera, std::uint32_t bitDepth, std::uint32_t redMaximum,
                                      std::uint32_t greenMaximum, std::uint32_t blueMaximum);

    // Searches the exposure over the region (clipped to each frame) on
    // 8-bit frames from camera, at most kMaxPasses frames, each run through
    // the camera's Bayer pipeline. The camera's bit depth, filter-wheel cycle
    // and the calculate flag are restored on every return. kCamOutOfRange for
    // an empty region or one that starts outside the frame; otherwise the
    // first failing status of the grab, the Bayer pipeline or the step.
    CameraStatus CalculateExposure(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                                   CvFilterCamera* camera);

private:
    // One pass of the search on a taken frame; sets *settled when the
    // exposure changed by at most a tenth.
    CameraStatus SearchPass(CvFilterCamera& camera, std::int64_t* change, bool* settled);

    bool m_calculateOnAllFrames;
    FrameRegion m_region{};
};

}  // namespace CV
