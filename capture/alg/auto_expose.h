// Auto-expose: a snap job that finds the exposure at which the brightest
// pixels of the selected area reach about 250 on the 8-bit display scale. It
// takes single frames of the selection with its own copy of the camera
// settings and writes the exposure it found into the session's working
// settings, which the session sends when the job ends.
#pragma once

#include <array>
#include <cstdint>

#include "capture/alg/job_frame.h"
#include "capture/alg/measure_region.h"
#include "capture/display/histogram_calc.h"
#include "capture/session_base.h"

namespace orva::capture {

// What one frame's highest levels ask of the exposure.
enum class ExposeStep { kDecrease, kIncreaseBy4, kIncreaseBy2, kInRange };

// maxima: the highest red, grey (or green) and blue levels; only the grey one
// counts for a monochrome frame.
ExposeStep ClassifyLevels(bool colour, const std::array<std::uint8_t, 3>& maxima);
std::uint64_t AdjustExposure(ExposeStep step, std::uint64_t exposure);
// The exposure that brings the brightest level to 250.
std::uint64_t InRangeExposure(std::uint64_t exposure, bool colour,
                              const std::array<std::uint8_t, 3>& maxima);

class CAlgAutoExpose : public CAlgBase {
public:
    static constexpr int kMaxAdjustments = 6;

    std::uint32_t Run(Orva_Handle handle, CCameraSession& session) override;
    void Cancel() override {}

    virtual void OnBegin() = 0;
    virtual void OnEnd(bool success) = 0;
    virtual void OnStatus(const char* text) = 0;
    virtual void OnAreaTooSmall() = 0;
    virtual void OnFailed() = 0;

    bool Succeeded() const { return success_; }
    std::uint64_t Exposure() const { return exposure_; }
    const MeasureRegion& Region() const { return region_; }

private:
    Orva_Err MainStep(Orva_Handle handle, CCameraSession& session);
    // True with exposure_ set when the exposure came in range.
    Orva_Err Iterate(Orva_Handle handle, bool* inRange);

    MeasureRegion region_;
    Orva_Settings settings_{};
    bool bayer_ = false;
    JobFrame frame_;
    CHistogramCalc histograms_;
    std::uint64_t exposure_ = 0;
    std::array<std::uint8_t, 3> maxima_{};
    bool success_ = false;
};

}  // namespace orva::capture
