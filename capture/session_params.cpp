// The typed wrappers of the working settings and the application's rules for
// binning, exposure coupling, regions and the Vantrel's real-time viewing mode.
#include <algorithm>
#include <cmath>
#include <limits>

#include "capture/camera_session.h"
#include "capture/rounding.h"

namespace orva::capture {

// Reads and changes the working settings under the application's own rules. Most reads go straight
// to the driver's record; binning on the Vantrel is redirected to vertical binning. SetParam hands
// binning and camera mode to SetBinning and SetCameraMode, which rescale the exposure through
// SetParam64, and that in turn moves the red and blue exposures and keeps the value within the
// driver's limits. savedBinning_ and vantrelBinning_ carry state between these calls, so the order
// of steps inside them matters.
Orva_Param CCameraSession::BinningKey(Orva_Param key) const {
    return key == cvprmBinning && CameraType() == kTypeVantrel ? Orva_Param{cvprmVerticalBinning}
                                                               : key;
}

// Works on the record passed in, which need not be the working one. Except on the Vantrel, the
// driver is asked whether the camera bins asymmetrically: an answer of 1 selects the caller's key,
// any other the common binning.
Orva_Err CCameraSession::RecordBinning(Orva_Settings* settings, Orva_Param asymmetricKey,
                                       std::uint32_t* out) {
    if (CameraType() == kTypeVantrel) return Orva_GetParam(settings, cvprmVerticalBinning, out);
    std::uint32_t asymmetric = 0;
    if (const Orva_Err err = Orva_GetInfo(handle_, cvinfAsymmetricalBinning, &asymmetric);
        err != cverrSuccess)
        return err;
    return Orva_GetParam(settings, asymmetric == 1 ? asymmetricKey : Orva_Param{cvprmBinning}, out);
}

void CCameraSession::RoundRoiWidthDown(Orva_Settings* settings) {
    std::uint32_t width = 0;
    // Clearing the two low bits gives a multiple of 4, so 1391 becomes 1388. If the width cannot
    // be read, the record stays as it is.
    if (Orva_GetParam(settings, cvprmRoiWidth, &width) == cverrSuccess)
        Orva_SetParam(settings, cvprmRoiWidth, width & ~3u);
}

Orva_Err CCameraSession::GetParam(Orva_Param key, std::uint32_t* value) {
    return Orva_GetParam(&working_.settings, BinningKey(key), value);
}

Orva_Err CCameraSession::GetParamMin(Orva_Param key, std::uint32_t* value) {
    return Orva_GetParamMin(&working_.settings, BinningKey(key), value);
}

Orva_Err CCameraSession::GetParamMax(Orva_Param key, std::uint32_t* value) {
    return Orva_GetParamMax(&working_.settings, BinningKey(key), value);
}

Orva_Err CCameraSession::GetParamSparseTable(Orva_Param key, std::uint32_t* table,
                                             std::int32_t* size) {
    return Orva_GetParamSparseTable(&working_.settings, key, table, size);
}

Orva_Err CCameraSession::GetParamS32(Orva_ParamS32 key, std::int32_t* value) {
    return Orva_GetParamS32(&working_.settings, key, value);
}

Orva_Err CCameraSession::SetParamS32(Orva_ParamS32 key, std::int32_t value) {
    return Orva_SetParamS32(&working_.settings, key, value);
}

Orva_Err CCameraSession::GetParamS32Min(Orva_ParamS32 key, std::int32_t* value) {
    return Orva_GetParamS32Min(&working_.settings, key, value);
}

Orva_Err CCameraSession::GetParamS32Max(Orva_ParamS32 key, std::int32_t* value) {
    return Orva_GetParamS32Max(&working_.settings, key, value);
}

Orva_Err CCameraSession::GetParam64(Orva_Param64 key, std::uint64_t* value) {
    return Orva_GetParam64(&working_.settings, key, value);
}

Orva_Err CCameraSession::GetParam64Max(Orva_Param64 key, std::uint64_t* value) {
    return Orva_GetParam64Max(&working_.settings, key, value);
}

// In the real-time viewing mode the shortest exposure grows with the binning
// saved when the mode was entered.
Orva_Err CCameraSession::GetParam64Min(Orva_Param64 key, std::uint64_t* value) {
    std::uint32_t mode = 0;
    if (GetParam(cvprmCameraMode, &mode) == cverrSuccess && mode == 1) {
        const Orva_Err err = Orva_GetParam64Min(&working_.settings, key, value);
        // The factor is half the saved binning: a minimum of 100 at binning 4 becomes 200.
        // Multiplying before halving keeps odd binnings exact, so 101 at binning 3 gives 151.
        // Binnings of 1 and 2 leave the driver's minimum alone.
        if (err == cverrSuccess && value != nullptr && savedBinning_ > 2)
            *value = (*value * savedBinning_) >> 1;
        return err;
    }
    return Orva_GetParam64Min(&working_.settings, key, value);
}

Orva_Err CCameraSession::SetParam(Orva_Param key, std::uint32_t value) {
    Orva_Settings* s = &working_.settings;
    // A Bayer pattern repeats every two pixels, so in format 1 origins are rounded down and sizes
    // up to even numbers: an x of 5 becomes 4, a height of 5 becomes 6. In other formats region
    // values pass unchanged.
    const bool bayerMode = working_.format == 1;
    switch (key) {
        case cvprmBinning:
            return SetBinning(value);
        case cvprmRoiX:
        case cvprmRoiY:
            if (bayerMode) value = RoundDownEven(value);
            break;
        case cvprmRoiWidth:
            if (bayerMode) {
                if (CameraType() == kTypeVantrel) {
                    // The Vantrel's step is two binned pixels: with vantrelBinning_ at 3, a width
                    // of 100 becomes 102. Rounding up can pass the sensor's edge, hence the limit
                    // to the CCD width.
                    value = RoundUpTo(value, 2ull * vantrelBinning_);
                    std::uint32_t ccdWidth = 0;
                    if (Orva_GetInfo(handle_, cvinfCcdWidth, &ccdWidth) == cverrSuccess)
                        value = std::min(value, ccdWidth);
                } else {
                    value = RoundUpTo(value, 2);
                }
            }
            break;
        case cvprmRoiHeight:
            if (bayerMode) value = RoundUpTo(value, 2);
            break;
        case cvprmCameraMode:
            return SetCameraMode(value);
        default:
            break;
    }
    return Orva_SetParam(s, key, value);
}

Orva_Err CCameraSession::SetBinning(std::uint32_t value) {
    // A binning of 0 would divide the exposure by 0 and make the Vantrel's
    // rounding step of the region 0: refused before anything changes.
    if (value == 0) return cverrInvalidParameterValue;
    const bool vantrel = CameraType() == kTypeVantrel;
    if (vantrel) {
        std::uint32_t mode = 0;
        // The real-time viewing mode fixes the binning, so a request is ignored yet reported as
        // success, and vantrelBinning_ keeps the mode's value.
        if (GetParam(cvprmCameraMode, &mode) == cverrSuccess && mode == 1) return cverrSuccess;
        vantrelBinning_ = value;
    }
    std::uint32_t old = 0;
    std::uint64_t exposure = 0;
    if (working_.exptrack && GetParam(cvprmBinning, &old) == cverrSuccess &&
        GetParam64(cvprm64Exposure, &exposure) == cverrSuccess) {
        const std::uint64_t b0 = old;
        // Keeps the brightness when binning changes. Going from 1 to 2 turns an exposure of 80000
        // into 20000, as the binned area counts; on the Vantrel the change is linear and gives
        // 40000. Dividing twice avoids value * value, which could wrap in 32 bits.
        const std::uint64_t scaled =
            vantrel ? b0 * exposure / value : b0 * b0 * exposure / value / value;
        // Goes through SetParam64 so that the colour exposures follow and the limits apply.
        SetParam64(cvprm64Exposure, scaled);
    }
    // On this CCD type format 1 goes with binning 1 alone, and any other binning selects format 0.
    // Region rounding depends on the format, so the region is cleared, not carried over.
    if (CcdType() == 1 && !vantrel) {
        ClearRoi();
        working_.format = value == 1 ? 1 : 0;
    }
    return Orva_SetParam(&working_.settings, BinningKey(cvprmBinning), value);
}

// Only the changes from 0 to 1 and from 1 to 0 get special handling; other values go to the driver
// as given. Mode and exposure are read first, so a failure there leaves the settings unchanged.
Orva_Err CCameraSession::SetCameraMode(std::uint32_t value) {
    std::uint32_t mode = 0;
    std::uint64_t exposure = 0;
    if (const Orva_Err err = GetParam(cvprmCameraMode, &mode); err != cverrSuccess) return err;
    if (const Orva_Err err = GetParam64(cvprm64Exposure, &exposure); err != cverrSuccess)
        return err;
    if (mode == 0 && value == 1) {
        // Kept for the whole stay in the mode: GetParam64Min scales by it and leaving the mode
        // restores it.
        if (const Orva_Err err = GetParam(cvprmBinning, &savedBinning_); err != cverrSuccess)
            return err;
        // Region widths must now follow the mode's fixed horizontal binning, the same 3 and 4 that
        // BinningScaleX uses.
        if (Ccd() == kCcdVantrel10) vantrelBinning_ = 3;
        if (Ccd() == kCcdVantrel12) vantrelBinning_ = 4;
        ClearRoi();
        // An exposure of 1000 becomes 2000 with a saved binning of 4, and 500 with a saved binning
        // of 1.
        SetParam64(cvprm64Exposure, (std::uint64_t{savedBinning_} * exposure) >> 1);
        return Orva_SetParam(&working_.settings, cvprmCameraMode, 1);
    }
    if (mode == 1 && value == 0) {
        // The mode must be 0 before the binning is restored below, because SetBinning ignores
        // requests while it is 1.
        Orva_SetParam(&working_.settings, cvprmCameraMode, 0);
        SetParam64(cvprm64Exposure, exposure * 2);
        ClearRoi();
        return SetParam(cvprmBinning, savedBinning_);
    }
    return Orva_SetParam(&working_.settings, cvprmCameraMode, value);
}

Orva_Err CCameraSession::SetParam64(Orva_Param64 key, std::uint64_t value) {
    Orva_Settings* s = &working_.settings;
    // Must come before the new exposure is stored, as red and blue are worked out from the old one
    // still in the record.
    if (key == cvprm64Exposure) AdjustColourExposures(value);
    // Relies on the order of the key values: keys up to the blue exposure are clamped, later ones
    // are passed as given. A limit that cannot be read is not applied.
    if (key <= cvprm64ExposureBlue) {
        std::uint64_t maximum = 0;
        std::uint64_t minimum = 0;
        const bool haveMax = Orva_GetParam64Max(s, key, &maximum) == cverrSuccess;
        const bool haveMin = Orva_GetParam64Min(s, key, &minimum) == cverrSuccess;
        if (haveMax && value > maximum) {
            value = maximum;
        } else if (haveMin && value < minimum) {
            value = minimum;
        }
    }
    return Orva_SetParam64(s, key, value);
}

// expadj chooses what is preserved: 0 keeps the ratio of red and blue to the main exposure, 1
// keeps their distance from it, and other values leave them alone. All three are read before
// either is written.
void CCameraSession::AdjustColourExposures(std::uint64_t newExposure) {
    Orva_Settings* s = &working_.settings;
    std::uint64_t red = 0, exposure = 0, blue = 0;
    if (Orva_GetParam64(s, cvprm64ExposureRed, &red) != cverrSuccess ||
        Orva_GetParam64(s, cvprm64Exposure, &exposure) != cverrSuccess ||
        Orva_GetParam64(s, cvprm64ExposureBlue, &blue) != cverrSuccess)
        return;
    if (working_.expadj == 0) {
        // Proportional: nothing to scale by when the exposure is 0.
        if (exposure == 0) return;
        const auto scale = [&](std::uint64_t colour) -> std::uint64_t {
            // With an exposure going from 300 to 400, a red of 101 scales to 134.67 and, with the
            // added half, is stored as 135.
            const double v = static_cast<double>(colour) * static_cast<double>(newExposure) /
                                 static_cast<double>(exposure) +
                             0.5;
            // Written as a negation so that a NaN also ends as 0. The next bound rounds to 2^64 as
            // a double, which no longer fits the integer type.
            if (!(v > 0.0)) return 0;
            if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
            return static_cast<std::uint64_t>(v);
        };
        Orva_SetParam64(s, cvprm64ExposureRed, scale(red));
        Orva_SetParam64(s, cvprm64ExposureBlue, scale(blue));
    } else if (working_.expadj == 1) {
        // Additive: both colours move by the same amount, stopping at 0.
        const auto shift = [&](std::uint64_t colour) -> std::uint64_t {
            // The direction is tested first because the values are unsigned. From 200 down to 150,
            // a colour of 80 becomes 30 and one of 40 stops at 0.
            if (newExposure >= exposure) return colour + (newExposure - exposure);
            const std::uint64_t d = exposure - newExposure;
            return colour > d ? colour - d : 0;
        };
        Orva_SetParam64(s, cvprm64ExposureRed, shift(red));
        Orva_SetParam64(s, cvprm64ExposureBlue, shift(blue));
    }
}

// Only remembers the region; the working settings change in ApplyPendingRoi. Origins go up and
// sizes down to even numbers, so x 5 with width 9 is kept as 6 and 8.
void CCameraSession::SetPendingRoi(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                   std::uint32_t height) {
    pendingRoi_ = PendingRoi{RoundUpTo(x, 2), RoundUpTo(y, 2), RoundDownEven(width),
                             RoundDownEven(height)};
}

// The pending region is cleared even when SetRoi fails, so a refused one is not tried again.
Orva_Err CCameraSession::ApplyPendingRoi() {
    const PendingRoi roi = pendingRoi_;
    const Orva_Err err = SetRoi(roi.x, roi.y, roi.width, roi.height);
    ClearPendingRoi();
    return err;
}

// In mode 1 the factor depends on the CCD alone and n is ignored. In other modes n must not be 0.
double CCameraSession::BinningScaleX(std::uint32_t mode, std::uint32_t n) const {
    if (mode != 1) return 1.0 / n;
    if (Ccd() == kCcdVantrel10) return 1.0 / 3;
    if (Ccd() == kCcdVantrel12) return 1.0 / 4;
    return 1.0;
}

// In mode 1 these two CCDs bin twice as strongly down as across: 1/6 against 1/3, and 1/8 against
// 1/4.
double CCameraSession::BinningScaleY(std::uint32_t mode, std::uint32_t n) const {
    if (mode != 1) return 1.0 / n;
    if (Ccd() == kCcdVantrel10) return 1.0 / 6;
    if (Ccd() == kCcdVantrel12) return 1.0 / 8;
    return 1.0;
}

}  // namespace orva::capture
