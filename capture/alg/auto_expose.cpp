/*
 * Searches for an exposure by grabbing frames, taking the highest filled histogram bin of each
 * channel and scaling the exposure until those levels are usable. Run brackets the job with
 * OnBegin and OnEnd, and MainStep prepares a private copy of the camera settings, the region and
 * the frame buffer. Iterate then repeats grab, classify and adjust, sending each trial exposure to
 * the camera. The session receives an exposure only when a frame came in range. Success is tracked
 * apart from the returned error, since several unsuccessful endings return cverrSuccess.
 */
#include "capture/alg/auto_expose.h"

#include <algorithm>
#include <limits>

#include "capture/camera_session.h"
#include "capture/display/image_format.h"

namespace orva::capture {

namespace {

constexpr std::uint8_t kSaturated = 255;
constexpr std::uint8_t kFarBelow = 50;
constexpr std::uint8_t kBelow = 100;
constexpr double kTargetLevel = 250.0;
constexpr Orva_ImageFormat kFormatMono8 = 2;
constexpr Orva_ImageFormat kFormatMono16 = 3;
constexpr std::uint32_t kColourModeWheel = 2;

// The scan stops above bin 0, so an empty histogram and an entirely black one both give 0.
std::uint8_t HighestLevel(const CHistogramCalc::Histogram& histogram) {
    for (int level = CHistogramCalc::kBins - 1; level > 0; --level)
        if (histogram[level] != 0) return static_cast<std::uint8_t>(level);
    return 0;
}

}  // namespace

// The order of the tests matters: one saturated channel forces a decrease however dark the others
// are. An increase needs every channel to be low, so {40, 90, 60} fails the test against 50,
// passes the one against 100 and gives kIncreaseBy2.
ExposeStep ClassifyLevels(bool colour, const std::array<std::uint8_t, 3>& maxima) {
    const auto all = [&](auto test) {
        return colour ? std::all_of(maxima.begin(), maxima.end(), test) : test(maxima[1]);
    };
    const auto any = [&](auto test) {
        return colour ? std::any_of(maxima.begin(), maxima.end(), test) : test(maxima[1]);
    };
    if (any([](std::uint8_t m) { return m == kSaturated; })) return ExposeStep::kDecrease;
    if (all([](std::uint8_t m) { return m <= kFarBelow; })) return ExposeStep::kIncreaseBy4;
    if (all([](std::uint8_t m) { return m <= kBelow; })) return ExposeStep::kIncreaseBy2;
    return ExposeStep::kInRange;
}

// Where levels follow exposure linearly, the factors keep a raise below saturation: a maximum of
// 50 times 4 and one of 100 times 2 both land at 200.
std::uint64_t AdjustExposure(ExposeStep step, std::uint64_t exposure) {
    switch (step) {
        case ExposeStep::kDecrease:
            return exposure >> 2;
        case ExposeStep::kIncreaseBy4:
            return exposure * 4;
        case ExposeStep::kIncreaseBy2:
            return exposure * 2;
        case ExposeStep::kInRange:
            break;
    }
    return exposure;
}

// The smallest quotient belongs to the brightest channel, so no channel is pushed past 250. For
// exposure 1000 and maxima {120, 200, 160} the quotients are about 2083, 1250 and 1562, and 1250
// is returned. A zero level gives infinity and drops out of the minimum; at least one counted
// level must be nonzero for the final cast, which kInRange ensures.
std::uint64_t InRangeExposure(std::uint64_t exposure, bool colour,
                              const std::array<std::uint8_t, 3>& maxima) {
    const double e = static_cast<double>(exposure) * kTargetLevel;
    const auto quotient = [e](std::uint8_t m) {
        return m == 0 ? std::numeric_limits<double>::infinity() : e / m;
    };
    const double best =
        colour ? std::min({quotient(maxima[0]), quotient(maxima[1]), quotient(maxima[2])})
               : quotient(maxima[1]);
    return static_cast<std::uint64_t>(best);
}

std::uint32_t CAlgAutoExpose::Run(Orva_Handle handle, CCameraSession& session) {
    OnBegin();
    success_ = false;
    const Orva_Err result = MainStep(handle, session);
    OnEnd(success_);
    return result;
}

Orva_Err CAlgAutoExpose::MainStep(Orva_Handle handle, CCameraSession& session) {
    PendingRoi selection = session.Pending();
    settings_ = Orva_Settings{};
    settings_.size = Orva_SettingsSize;
    if (Orva_Err err = Orva_ReadSettingsFromCam(handle, &settings_)) return err;
    std::uint32_t format = 0;
    Orva_GetParam(&settings_, cvprmImageFormat, &format);
    bayer_ = IsBayerFormat(format);
    if (!bayer_)
        Orva_SetParam(&settings_, cvprmImageFormat,
                      Is16BitFormat(format) ? kFormatMono16 : kFormatMono8);
    if (session.Working().format == kColourModeWheel) Orva_SetParam(&settings_, cvprmColorWheel, 1);
    Orva_GetParam64(&settings_, cvprm64Exposure, &exposure_);
    if (selection.width == 0 || selection.height == 0) {
        selection = PendingRoi{};
        Orva_GetParam(&settings_, cvprmRoiWidth, &selection.width);
        Orva_GetParam(&settings_, cvprmRoiHeight, &selection.height);
    }
    // The region must be set before Allocate, which asks the camera for the image size.
    if (Orva_Err err = SetupRegion(handle, &settings_, selection, &region_)) return err;

    const Orva_Err alloc = frame_.Allocate(handle);
    // Running out of memory is not passed on as an API error; success_ is still false, so OnEnd
    // reports the failure.
    if (alloc == JobFrame::kOutOfMemory) return cverrSuccess;
    if (alloc != cverrSuccess) return alloc;
    if (region_.TooSmall()) {
        OnAreaTooSmall();
        frame_.Free();
        return cverrSuccess;
    }
    bool inRange = false;
    const Orva_Err err = Iterate(handle, &inRange);
    if (err == cverrSuccess && inRange) {
        session.SetParam64(cvprm64Exposure, exposure_);
        OnStatus("Success.");
        success_ = true;
    }
    frame_.Free();
    return err;
}

// Measures at most kMaxAdjustments frames. An error ends the search at once and leaves inRange as
// it was.
Orva_Err CAlgAutoExpose::Iterate(Orva_Handle handle, bool* inRange) {
    for (int adjustment = 0; adjustment < kMaxAdjustments; ++adjustment) {
        OnStatus("Reading new data");
        if (Orva_Err err = frame_.Grab(handle)) return err;
        histograms_.Compute(&frame_.Frame(), 0, 0, 0, 0);
        const bool colour = histograms_.IsColour();
        for (int c = 0; c < 3; ++c) maxima_[c] = HighestLevel(histograms_.Channel(c));
        const ExposeStep step = ClassifyLevels(colour, maxima_);
        if (step == ExposeStep::kInRange) {
            OnStatus("Calculating");
            // This last value is not sent to the camera here; MainStep passes it to the session.
            exposure_ = InRangeExposure(exposure_, colour, maxima_);
            *inRange = true;
            return cverrSuccess;
        }
        OnStatus(step == ExposeStep::kDecrease ? "Decreasing exposure" : "Increasing exposure");
        exposure_ = AdjustExposure(step, exposure_);
        Orva_SetParam64(&settings_, cvprm64Exposure, exposure_);
        if (Orva_Err err = Orva_SendSettingsToCam(handle, &settings_)) return err;
    }
    OnFailed();
    return cverrSuccess;
}

}  // namespace orva::capture
