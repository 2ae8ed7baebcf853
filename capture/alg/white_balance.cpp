/*
 * Balances the colours of a white area by measuring and correcting in rounds. Run brackets
 * MainStep, which reads the camera's settings, places the region, allocates the frame and picks
 * ScaleBalance or ExposureBalance by sensor type. Both loop through Measure, which refreshes
 * means_, and Apply, which sends exposures_ to the camera for the next grab. The session is
 * written only after a balance has succeeded.
 */
#include "capture/alg/white_balance.h"

#include <algorithm>

#include "capture/camera_session.h"

namespace orva::capture {

namespace {

constexpr Orva_ImageFormat kFormatBayer8 = 4;
constexpr Orva_ImageFormat kFormatRgbPlanes8 = 6;
// Means of 80 to 199 are usable; 200 and above is too bright. The limit of 20 serves only the
// scale balance, which accepts a region as soon as one colour reaches 80.
constexpr std::uint8_t kTooBright = 200;
constexpr std::uint8_t kBrightEnough = 80;
constexpr std::uint8_t kTooDark = 20;
constexpr std::uint32_t kUnity = 1000;
enum { kRed = 0, kGreen = 1, kBlue = 2 };

// The sites of a 2 x 2 cell, as (row & 1) * 2 + (column & 1).
struct PatternSites {
    int red, greenA, greenB, blue;
};
// Indexed by the frame's Bayer pattern. Entry 1 has red at site 1 (even row, odd column), blue at
// site 2 (odd row, even column) and the greens at 3 and 0.
constexpr std::array<PatternSites, 4> kPatterns{{
    {0, 2, 1, 3},  // 0: red at even row, even column
    {1, 3, 0, 2},
    {2, 3, 0, 1},
    {3, 2, 1, 0},
}};

void MeasureBayer(const Orva_Frame& frame, MeasureRegion* region, ColourMeans* means) {
    *region = BayerCells(*region, frame.width, frame.height);
    if (frame.bayerPattern >= kPatterns.size()) return;
    const auto* pixels = static_cast<const std::uint8_t*>(frame.pBuffer);
    // Number of whole cells. Each site occurs once per cell, so n divides every site's sum: 6 x 4
    // pixels give n = 6.
    const std::uint64_t n = static_cast<std::uint64_t>(region->width) * region->height / 4;
    if (pixels == nullptr || n == 0 || std::uint64_t{frame.width} * frame.height > frame.bufferSize)
        return;
    std::array<std::uint32_t, 4> sums{};
    // The parity is that of the frame's coordinates, not of the offset in the region, so it fits
    // the pattern wherever the region starts.
    for (std::int64_t y = region->y; y < region->y + region->height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * frame.width;
        const int rowSite = static_cast<int>(y & 1) * 2;
        for (std::int64_t x = region->x; x < region->x + region->width; ++x)
            sums[rowSite + static_cast<int>(x & 1)] += row[x];
    }
    // Green has two sites per cell, hence the halving: with n = 4, green sums of 400 and 600 give
    // 125.
    const PatternSites& p = kPatterns[frame.bayerPattern];
    (*means)[kRed] = static_cast<std::uint8_t>(sums[p.red] / n);
    (*means)[kGreen] = static_cast<std::uint8_t>(((sums[p.greenA] + sums[p.greenB]) / 2) / n);
    (*means)[kBlue] = static_cast<std::uint8_t>(sums[p.blue] / n);
}

void MeasurePlanes(const Orva_Frame& frame, const MeasureRegion& region, ColourMeans* means) {
    const auto* pixels = static_cast<const std::uint8_t*>(frame.pBuffer);
    const std::uint64_t plane = std::uint64_t{frame.width} * frame.height;
    if (pixels == nullptr || region.width <= 0 || region.height <= 0 ||
        plane * 3 > frame.bufferSize || region.x + region.width > frame.width ||
        region.y + region.height > frame.height)
        return;
    for (int c = 0; c < 3; ++c) {
        std::uint64_t sum = 0;
        for (std::int64_t y = region.y; y < region.y + region.height; ++y) {
            const std::uint8_t* row =
                pixels + c * plane + static_cast<std::size_t>(y) * frame.width;
            for (std::int64_t x = region.x; x < region.x + region.width; ++x) sum += row[x];
        }
        (*means)[c] = static_cast<std::uint8_t>(sum / region.width / region.height);
    }
}

}  // namespace

void MeasureMeans(const Orva_Frame& frame, MeasureRegion* region, ColourMeans* means) {
    if (frame.format == kFormatBayer8)
        MeasureBayer(frame, region, means);
    else if (frame.format == kFormatRgbPlanes8)
        MeasurePlanes(frame, *region, means);
}

// The bright test must come first, so that one overexposed colour forces a reduction: 210, 90, 30
// reduces. Otherwise a single colour at 80 is enough: 90, 30, 10 is in range.
ScaleStep ClassifyScaleMeans(const ColourMeans& means) {
    if (std::any_of(means.begin(), means.end(), [](std::uint8_t m) { return m >= kTooBright; }))
        return ScaleStep::kReduce;
    if (std::any_of(means.begin(), means.end(), [](std::uint8_t m) { return m >= kBrightEnough; }))
        return ScaleStep::kInRange;
    return ScaleStep::kIncrease;
}

// Brings red and blue to the green mean: means 100, 150, 120 give 1500, 1000, 1250. A red or blue
// mean of 0 is divided by as 1.
std::array<std::uint32_t, 3> BalanceScales(const ColourMeans& means) {
    const std::uint32_t green = means[kGreen];
    return {green * kUnity / std::max<std::uint32_t>(means[kRed], 1), kUnity,
            green * kUnity / std::max<std::uint32_t>(means[kBlue], 1)};
}

// Each mean is traced back to what the starting exposure would have given, and the average is the
// common target. Exposures 200, 100, 100 with means 100, 150, 120 and counts 1, 0, 0 normalise to
// 50, 150, 120, average 106.67, and give 213, 71, 88. The means are divisors and must not be 0.
std::array<std::uint64_t, 3> BalanceExposures(const std::array<std::uint64_t, 3>& exposures,
                                              const ColourMeans& means,
                                              const std::array<int, 3>& counts) {
    std::array<double, 3> normalised{};
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t m = means[c];
        // The sign is split because a shift by a negative amount is undefined. A mean of 150 after
        // one halving becomes 300, more than a byte holds.
        normalised[c] = counts[c] > 0 ? (m >> counts[c]) : (m << -counts[c]);
    }
    const double avg = (normalised[0] + normalised[1] + normalised[2]) / 3;
    std::array<std::uint64_t, 3> result{};
    for (int c = 0; c < 3; ++c)
        result[c] = static_cast<std::uint64_t>(static_cast<double>(exposures[c]) / means[c] * avg);
    return result;
}

// OnEnd follows a camera error too. The returned code does not tell success: a job that found no
// balance can return cverrSuccess with success_ false.
std::uint32_t CAlgWhiteBalance::Run(Orva_Handle handle, CCameraSession& session) {
    OnBegin();
    success_ = false;
    const Orva_Err result = MainStep(handle, session);
    OnEnd(success_);
    return result;
}

Orva_Err CAlgWhiteBalance::MainStep(Orva_Handle handle, CCameraSession& session) {
    const PendingRoi selection = session.Pending();
    if (selection.width == 0 || selection.height == 0) {
        OnNoSelection();
        return cverrSuccess;
    }
    settings_ = Orva_Settings{};
    settings_.size = Orva_SettingsSize;
    if (Orva_Err err = Orva_ReadSettingsFromCam(handle, &settings_)) return err;
    if (Orva_Err err = Orva_GetInfo(handle, cvinfCcdType, &ccdType_)) return err;
    Orva_SetParam(&settings_, cvprmImageFormat,
                  ccdType_ == kCcdBayer ? kFormatBayer8 : kFormatRgbPlanes8);
    Orva_GetParam64(&settings_, cvprm64ExposureRed, &exposures_[kRed]);
    Orva_GetParam64(&settings_, cvprm64Exposure, &exposures_[kGreen]);
    Orva_GetParam64(&settings_, cvprm64ExposureBlue, &exposures_[kBlue]);
    if (Orva_Err err = SetupRegion(handle, &settings_, selection, &region_)) return err;

    const Orva_Err alloc = frame_.Allocate(handle);
    if (alloc == JobFrame::kOutOfMemory) return cverrSuccess;
    if (alloc != cverrSuccess) return alloc;
    if (region_.TooSmall()) {
        OnAreaTooSmall();
        frame_.Free();
        return cverrSuccess;
    }
    bool balanced = false;
    Orva_Err err = cverrSuccess;
    if (ccdType_ == kCcdBayer) {
        err = ScaleBalance(handle, &balanced);
        if (err == cverrSuccess && balanced) {
            // Only the scales reach the session here; the exposure found stays with the job.
            SessionOptions& options = session.Options();
            options.scaleRed = scales_[kRed];
            options.scaleGreen = scales_[kGreen];
            options.scaleBlue = scales_[kBlue];
        }
    } else if (ccdType_ == kCcdFilterWheel) {
        err = ExposureBalance(handle, &balanced);
        if (err == cverrSuccess && balanced) {
            session.SetParam64(cvprm64Exposure, exposures_[kGreen]);
            session.SetParam64(cvprm64ExposureRed, exposures_[kRed]);
            session.SetParam64(cvprm64ExposureBlue, exposures_[kBlue]);
        }
    }
    // A balance that gave up has already notified the dialog and returns cverrSuccess, so balanced
    // must be tested as well.
    if (err == cverrSuccess && balanced) {
        OnStatus("Success.");
        success_ = true;
    }
    // Errors from the balance steps also pass through here, so the frame is freed before they are
    // returned.
    frame_.Free();
    return err;
}

Orva_Err CAlgWhiteBalance::Measure(Orva_Handle handle) {
    if (Orva_Err err = frame_.Grab(handle)) return err;
    MeasureMeans(frame_.Frame(), &region_, &means_);
    return cverrSuccess;
}

Orva_Err CAlgWhiteBalance::Apply(Orva_Handle handle) {
    Orva_SetParam64(&settings_, cvprm64Exposure, exposures_[kGreen]);
    Orva_SetParam64(&settings_, cvprm64ExposureRed, exposures_[kRed]);
    Orva_SetParam64(&settings_, cvprm64ExposureBlue, exposures_[kBlue]);
    return Orva_SendSettingsToCam(handle, &settings_);
}

Orva_Err CAlgWhiteBalance::ScaleBalance(Orva_Handle handle, bool* balanced) {
    bool inRange = false;
    for (int round = 0; round < kMaxRounds && !inRange; ++round) {
        OnStatus("Reading new data");
        if (Orva_Err err = Measure(handle)) return err;
        switch (ClassifyScaleMeans(means_)) {
            case ScaleStep::kInRange:
                inRange = true;
                // Continues the for loop, whose condition then ends it; skipping Apply keeps the
                // exposure that was just measured.
                continue;
            case ScaleStep::kReduce:
                OnStatus("Reducing exposure");
                exposures_[kGreen] /= 2;
                break;
            case ScaleStep::kIncrease:
                OnStatus("Increasing exposure");
                exposures_[kGreen] *= 2;
                break;
        }
        if (Orva_Err err = Apply(handle)) return err;
    }
    if (!inRange) {
        OnFailed();
        return cverrSuccess;
    }
    // In range means only that one colour reached 80. The others must exceed 20, or their scales
    // grow huge: green 100 over red 10 would give 10000.
    const auto dark = [this](int c) { return means_[c] <= kTooDark; };
    if (dark(kRed) || dark(kGreen) || dark(kBlue)) {
        OnTooDark(dark(kRed), dark(kGreen), dark(kBlue));
        return cverrSuccess;
    }
    OnStatus("Balancing");
    scales_ = BalanceScales(means_);
    *balanced = true;
    return cverrSuccess;
}

// Unlike the scale balance, this needs each colour in range and steers each exposure separately.
// counts holds doublings minus halvings, so it must change together with exposures_ or the
// normalising goes wrong.
Orva_Err CAlgWhiteBalance::ExposureBalance(Orva_Handle handle, bool* balanced) {
    std::array<int, 3> counts{};
    const auto low = [this](int c) { return means_[c] < kBrightEnough; };
    for (int round = 0; round < kMaxRounds; ++round) {
        OnStatus("Reading new data");
        if (Orva_Err err = Measure(handle)) return err;
        if (std::all_of(means_.begin(), means_.end(),
                        [](std::uint8_t m) { return m >= kBrightEnough && m < kTooBright; })) {
            OnStatus("Balancing");
            exposures_ = BalanceExposures(exposures_, means_, counts);
            *balanced = true;
            return cverrSuccess;
        }
        OnStatus("Changing exposure");
        for (int c = 0; c < 3; ++c) {
            if (means_[c] >= kTooBright) {
                exposures_[c] /= 2;
                --counts[c];
            } else if (low(c)) {
                exposures_[c] *= 2;
                ++counts[c];
            }
        }
        if (Orva_Err err = Apply(handle)) return err;
    }
    // means_ still holds the last measurement, taken before the final Apply. If no colour is low,
    // at least one was too bright.
    if (low(kRed) || low(kGreen) || low(kBlue))
        OnTooDark(low(kRed), low(kGreen), low(kBlue));
    else
        OnFailed();
    return cverrSuccess;
}

}  // namespace orva::capture
