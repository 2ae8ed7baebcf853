// White balance: a snap job that makes a selected white area come out
// neutral. A Bayer sensor gets red and blue display scales (the exposure
// only brings the area into a usable brightness while the job runs); a
// monochrome sensor behind a filter wheel gets balanced colour exposures.
// The results go into the session, which applies them when the job ends.
//
// A dialog derives from the job and implements its notifications; they are
// called on the session's worker thread in the order declared below.
#pragma once

#include <array>
#include <cstdint>

#include "capture/alg/job_frame.h"
#include "capture/alg/measure_region.h"
#include "capture/session_base.h"

namespace orva::capture {

// Red, green and blue means of the measuring region.
using ColourMeans = std::array<std::uint8_t, 3>;

// The means of the region of a grabbed frame: Bayer 8 (format 4) over the
// region's 2 x 2 cells by the frame's Bayer pattern, RGB planes 8 (format 6)
// per plane; any other format or pattern leaves means as they were. A Bayer
// frame rounds region to whole cells inside the frame.
void MeasureMeans(const Orva_Frame& frame, MeasureRegion* region, ColourMeans* means);

// What the scale balance makes of one measurement.
enum class ScaleStep { kReduce, kInRange, kIncrease };
ScaleStep ClassifyScaleMeans(const ColourMeans& means);
// The scales (thousandths) of means in range: red, 1000, blue.
std::array<std::uint32_t, 3> BalanceScales(const ColourMeans& means);

// The exposure balance of means in 80 .. 199: the new red, green (main) and
// blue exposures, the means normalised by each colour's doubling count.
std::array<std::uint64_t, 3> BalanceExposures(const std::array<std::uint64_t, 3>& exposures,
                                              const ColourMeans& means,
                                              const std::array<int, 3>& counts);

class CAlgWhiteBalance : public CAlgBase {
public:
    static constexpr int kMaxRounds = 6;
    static constexpr std::uint32_t kCcdBayer = 1;
    static constexpr std::uint32_t kCcdFilterWheel = 0;

    std::uint32_t Run(Orva_Handle handle, CCameraSession& session) override;
    void Cancel() override {}

    virtual void OnBegin() = 0;
    virtual void OnEnd(bool success) = 0;
    virtual void OnStatus(const char* text) = 0;
    virtual void OnAreaTooSmall() = 0;
    virtual void OnNoSelection() = 0;
    virtual void OnTooDark(bool redLow, bool greenLow, bool blueLow) = 0;
    virtual void OnFailed() = 0;

    bool Succeeded() const { return success_; }
    // The scale balance's results (thousandths): red, green, blue.
    const std::array<std::uint32_t, 3>& Scales() const { return scales_; }
    // The exposures under test: red, green (main), blue.
    const std::array<std::uint64_t, 3>& Exposures() const { return exposures_; }
    const ColourMeans& Means() const { return means_; }

private:
    Orva_Err MainStep(Orva_Handle handle, CCameraSession& session);
    Orva_Err Measure(Orva_Handle handle);
    Orva_Err Apply(Orva_Handle handle);
    Orva_Err ScaleBalance(Orva_Handle handle, bool* balanced);
    Orva_Err ExposureBalance(Orva_Handle handle, bool* balanced);

    MeasureRegion region_;
    Orva_Settings settings_{};
    std::uint32_t ccdType_ = 0;
    JobFrame frame_;
    std::array<std::uint64_t, 3> exposures_{};
    ColourMeans means_{};
    std::array<std::uint32_t, 3> scales_{1000, 1000, 1000};
    bool success_ = false;
};

}  // namespace orva::capture
