/*
 * Corrects a settings record in place so that its readout speed, region and exposures fit what the
 * camera reports. PreflightRecord runs its stages in a fixed order, and later ones read the words
 * that earlier ones left: speed, even Bayer regions, RTV sizes, region limits, then exposures. The
 * region stages cannot fail, while the exposure stage asks the record for its limits and returns
 * the first error, leaving earlier corrections in place. RTV mode may be switched off on the
 * camera while limits are read, so a call can touch the camera as well.
 */
#include "childdriver/api/settings_preflight.h"

#include "childdriver/api/api_params.h"
#include "childdriver/fwcamera/setting_codes.h"
#include "childdriver/log/cv_log.h"

namespace CV {
namespace {

void SetWord(const char* function, std::uint32_t& word, std::uint32_t value, const char* message) {
    word = value;
    CvLogMessage(function, message, static_cast<std::int32_t>(value));
}

// Bayer regions start on even pixels and span an even count.
void EvenOut(const char* function, std::uint32_t& word, bool isSize, const char* message) {
    if (word % 2 == 0) return;
    // An odd word is at least 1, so this cannot wrap. A start of 1 becomes 0, a size of 101
    // becomes 100, and a size of 1 becomes 2 rather than an empty region.
    const std::uint32_t lowered = word - 1;
    SetWord(function, word, isSize && lowered == 0 ? 2 : lowered, message);
}

// Keeps start and size within max; the sum is taken in 64 bits so that a
// huge start or size cannot wrap around the limit.
void FitAxis(const char* function, std::uint32_t max, std::uint32_t& start, std::uint32_t& size,
             const char* startMessage, const char* sizeMessage) {
    // A start beyond the limit goes back to 0, and the size is then judged from there. With max
    // 1000, start 900 and size 200 the sum 1100 is too large, so size becomes 100.
    if (max < start) SetWord(function, start, 0, startMessage);
    if (std::uint64_t{max} < std::uint64_t{start} + size) {
        SetWord(function, size, max - start, sizeMessage);
    }
}

// Clamps one 64-bit exposure word to the camera's exposure limits.
Orva_Err ClampExposure(const char* function, Orva_Settings& s, Orva_Param64 key,
                       const char* message) {
    std::uint64_t min = 0, max = 0;
    // The limits of the main exposure serve the red and blue words too, whichever key is passed.
    if (Orva_Err e = Orva_GetParam64Min(&s, cvprm64Exposure, &min)) return e;
    if (Orva_Err e = Orva_GetParam64Max(&s, cvprm64Exposure, &max)) return e;
    const std::uint64_t value = Word64(s, key);
    if (value < min || value > max) {
        const std::uint64_t clamped = value < min ? min : max;
        SetWord64(s, key, clamped);
        CvLogMessage(function, message, clamped);
    }
    return cverrSuccess;
}

}  // namespace

Orva_Err PreflightRecord(const char* function, Orva_Handle handle, CorvantaFWCamera& c,
                         Orva_Settings& s) {
    std::uint32_t* w = s.data;
    if (c.GetStreamingVersion() == 0 && w[cvprmReadoutSpeed] == 0 &&
        IsSixteenBitFormat(w[cvprmImageFormat])) {
        w[cvprmReadoutSpeed] = 1;
        CvLogMessage(function, "Readout speed is now 10MHz");
    }
    // Tests the format the camera reports, not the record's format word.
    if (c.GetImageFormat() == codes::kImageBayer) {
        EvenOut(function, w[cvprmRoiX], false, "Roi X is now %d");
        EvenOut(function, w[cvprmRoiY], false, "Roi Y is now %d");
        EvenOut(function, w[cvprmRoiWidth], true, "Roi Width is now %d");
        EvenOut(function, w[cvprmRoiHeight], true, "Roi Height is now %d");
    }
    if (w[cvprmCameraMode] == 1) {
        w[cvprmBinning] = w[cvprmHorizontalBinning] = w[cvprmVerticalBinning] = 1;
        if (!c.GetRTVMode()) {
            if (w[cvprmRoiWidth] != c.GetROIMaxWidthForRTVMode()) {
                SetWord(function, w[cvprmRoiWidth], c.GetROIMaxWidthForRTVMode(),
                        "Roi Width is now %d");
            }
            if (w[cvprmRoiHeight] != c.GetROIMaxHeightForRTVMode()) {
                SetWord(function, w[cvprmRoiHeight], c.GetROIMaxHeightForRTVMode(),
                        "Roi Height is now %d");
            }
        }
    }
    const std::uint32_t hBinning =
        c.IsHorizontalBinningSupported() ? w[cvprmHorizontalBinning] : w[cvprmBinning];
    std::uint32_t vBinning =
        c.IsVerticalBinningSupported() ? w[cvprmVerticalBinning] : w[cvprmBinning];
    // The limits are those outside RTV mode when the record does not ask for it.
    const bool rtvPaused = w[cvprmCameraMode] == 0 && c.GetRTVMode();
    // The region limits are read with RTV mode off and the mode is put back afterwards, so no
    // return may come between the two switches. The vertical binning is taken from the camera
    // again once the mode has changed.
    if (rtvPaused) {
        c.SetRTVMode(false);
        vBinning = c.GetVerticalBinningMode();
    }
    FitAxis(function, c.GetROIMaxHeightForBinningMode(vBinning), w[cvprmRoiY], w[cvprmRoiHeight],
            "Roi Y is now %d", "Roi Height is now %d");
    FitAxis(function, c.GetROIMaxWidthForBinningMode(hBinning), w[cvprmRoiX], w[cvprmRoiWidth],
            "Roi X is now %d", "Roi Width is now %d");
    if (rtvPaused) c.SetRTVMode(true);

    if (Orva_Err e = ClampExposure(function, s, cvprm64Exposure, "Exposure is now %l")) return e;
    if (Orva_IsParam64Supported(handle, cvprm64ExposureRed) == cverrSuccess) {
        if (Orva_Err e = ClampExposure(function, s, cvprm64ExposureRed, "Red Exposure is now %l")) {
            return e;
        }
    }
    if (Orva_IsParam64Supported(handle, cvprm64ExposureBlue) == cverrSuccess) {
        if (Orva_Err e =
                ClampExposure(function, s, cvprm64ExposureBlue, "Blue Exposure is now %l")) {
            return e;
        }
    }
    return cverrSuccess;
}

}  // namespace CV
