/*
 * Fills a settings record in one of two ways: from the camera's present state and the per-open
 * record, or from the camera's defaults and the constants below. Several quantities are stored
 * more than once, such as an exposure in microseconds and again in nanoseconds, and both functions
 * write the forms together so that they agree. The defaults start from a cleared record, whereas
 * the present state is written over whatever the record already held. Neither function takes a
 * lock.
 */
#include "childdriver/api/settings_fill.h"

#include "childdriver/api/api_params.h"
#include "childdriver/api/post_processing.h"
#include "childdriver/fwcamera/setting_codes.h"

namespace CV {
namespace {

// These two are in nanoseconds, 28.1 ms and 34.9 ms; the defaults store them in the 64-bit words
// as they are and in the 32-bit words as microseconds.
constexpr std::uint64_t kDefaultRedExposureNs = 28100000;
constexpr std::uint64_t kDefaultBlueExposureNs = 34900000;
constexpr std::uint32_t kUnityNormalizedGain = 1000000;

// The readout-speed code of a frequency; 0 (20 MHz) when it has none.
std::uint32_t SpeedCodeOf(float mhz) {
    std::uint32_t code = 0;
    ReadoutSpeedCode(mhz, code);
    return code;
}

void SetSigned(Orva_Settings& s, Orva_ParamS32 key, std::int32_t value) {
    // The signed values sit in their own block of the word array, with key counting from its
    // start. The cast keeps the bit pattern, so -10 is stored as 4294967286 and reads back as -10
    // when cast to a signed type.
    s.data[Orva_SettingsSignedWord + key] = static_cast<std::uint32_t>(value);
}

// The plain image format of a sensor at a bit depth: monochrome 2 or 3,
// Bayer 4 or 5; false for any other sensor.
bool PlainFormat(std::uint32_t sensor, std::uint32_t bitDepth, std::uint32_t& format) {
    // Any depth other than 8 gets the two-byte format: a monochrome sensor at 12 bits gives 3, a
    // Bayer sensor 5. When the function returns false, format is left untouched.
    const bool eight = bitDepth == 8;
    if (sensor == codes::kImageMonochrome) {
        format = eight ? 2 : 3;
        return true;
    }
    if (sensor == codes::kImageBayer) {
        format = eight ? 4 : 5;
        return true;
    }
    return false;
}

}  // namespace

// refCon may be null; the post-processing words then keep their earlier content, because this
// function does not clear the record first. A caller that needs known values there must pass in an
// initialised record.
void FillSettingsFromCamera(const CorvantaFWCamera& c, const Orva_RefCon* refCon,
                            Orva_Handle handle, Orva_Settings& s) {
    s.size = Orva_SettingsSize;
    std::uint32_t* w = s.data;
    // Gain and offset are converted from the normalized dB gain and the absolute offset, the same
    // two values that go unconverted into the signed words further down.
    w[cvprmGain] = c.ConvertNormGaindBToGain(c.GetNormalizedGaindB());
    w[cvprmOffset] = c.ConvertAbsoluteOffsetToOffset(c.GetAbsoluteOffset());
    w[cvprmExposure] = NanosToMicros(c.GetExposure());
    w[cvprmBinning] = c.GetSymmetricalBinningMode();
    w[cvprmHorizontalBinning] = c.GetHorizontalBinningMode();
    w[cvprmVerticalBinning] = c.GetVerticalBinningMode();
    w[cvprmReadoutSpeed] = SpeedCodeOf(c.GetReadoutFrequency());
    w[cvprmTriggerType] = c.GetTriggerMode();
    w[cvprmColorWheel] = c.GetRGBFilterStartColour();
    w[cvprmCoolerActive] = c.GetCoolerStatus() ? 1 : 0;
    w[cvprmExposureRed] = NanosToMicros(c.GetRGBFilterRedExposure());
    w[cvprmExposureBlue] = NanosToMicros(c.GetRGBFilterBlueExposure());
    // The format of colour-wheel frames is decided by the filter wheel, not by sensor and bit
    // depth. Without a wheel to ask, the word stays as it was.
    if (c.GetImageFormat() == codes::kImageColourWheel) {
        // The colour frames the filter wheel packs.
        if (refCon && refCon->filterWheel) w[cvprmImageFormat] = refCon->filterWheel->GetOutputFormat();
    } else {
        // The result is ignored on purpose of the fallback: for a sensor that is neither
        // monochrome nor Bayer the word keeps its earlier value.
        PlainFormat(c.GetImageFormat(), c.GetBitDepth(), w[cvprmImageFormat]);
    }
    w[cvprmRoiX] = c.GetROIX();
    w[cvprmRoiY] = c.GetROIY();
    w[cvprmRoiWidth] = c.GetROIWidth();
    w[cvprmRoiHeight] = c.GetROIHeight();
    w[cvprmDoubleShotMode] = c.GetDoubleShotMode() ? 1 : 0;
    w[cvprmSyncb] = c.GetSyncBMode();
    w[cvprmIntensifierGain] = c.GetIntensifierGain();
    w[cvprmTriggerDelay] = c.GetTriggerDelay();
    w[cvprmCameraMode] = c.GetRTVMode() ? 1 : 0;
    w[cvprmNormalizedGain] = c.GetNormalizedGain();
    w[cvprmNormIntensGaindB] = static_cast<std::uint32_t>(c.GetNormalizedIntensifierGaindB());
    if (refCon) {
        w[cvprmDoPostProcessing] = refCon->doPostProcessing ? 1 : 0;
        FillPostProcessingWords(*refCon, s);
    }
    w[cvprmFan] = c.GetFanSpeed();
    w[cvprmBlackoutMode] = c.GetBlackoutMode() ? 1 : 0;
    w[cvprmHighSensitivityMode] = c.GetHighSensitivityMode() ? 1 : 0;
    w[cvprmReadoutPort] = c.GetReadoutPort();
    w[cvprmEMGain] = c.GetEMGain();
    w[cvprmCloseDelay] = c.GetShutterCloseDelay();
    w[cvprmDitherMode] = c.GetDitherMode() ? 1 : 0;
    w[cvprmHighGainMode] = c.GetHighGainMode() ? 1 : 0;
    w[cvprmVClockPeriod] = c.GetVClockPeriod();
    SetSigned(s, cvprmS32NormalizedGaindB, c.GetNormalizedGaindB());
    SetSigned(s, cvprmS32AbsoluteOffset, c.GetAbsoluteOffset());
    SetSigned(s, cvprmS32RegulatedCoolingTemp, c.GetRegulatedCoolingTemperature());
    // The 64-bit words carry the exposures at full nanosecond resolution, which the microsecond
    // words above cannot express.
    SetWord64(s, cvprm64Exposure, c.GetExposure());
    SetWord64(s, cvprm64ExposureRed, c.GetRGBFilterRedExposure());
    SetWord64(s, cvprm64ExposureBlue, c.GetRGBFilterBlueExposure());
    SetWord64(s, cvprm64NormIntensGain, c.GetNormalizedIntensifierGain());
    w[Orva_SettingsHandleWord] = handle;
    w[Orva_SettingsMarkerWord] = ORVA_SETTINGS_MARKER;
}

void FillDefaultSettings(const CorvantaFWCamera& c, Orva_Handle handle, Orva_Settings& s) {
    // Clearing first gives every word not set below the value 0, among them the trigger type, the
    // colour wheel, the region's origin and the post-processing switch.
    s = Orva_Settings{};
    s.size = Orva_SettingsSize;
    std::uint32_t* w = s.data;
    w[cvprmGain] = c.GetGainDefault();
    w[cvprmOffset] = c.GetOffsetDefault();
    w[cvprmExposure] = NanosToMicros(c.GetDefaultExposure());
    w[cvprmBinning] = w[cvprmHorizontalBinning] = w[cvprmVerticalBinning] = 1;
    w[cvprmReadoutSpeed] = SpeedCodeOf(c.GetReadoutFrequencyDefault());
    w[cvprmCoolerActive] = c.IsCoolerAvailable() ? 1 : 0;
    w[cvprmExposureRed] = NanosToMicros(kDefaultRedExposureNs);
    w[cvprmExposureBlue] = NanosToMicros(kDefaultBlueExposureNs);
    const std::uint32_t sensor = c.GetCCDImageFormat();
    // For a sensor without a plain format, the image format and both post-processing words inside
    // stay 0.
    if (PlainFormat(sensor, c.GetBitDepth(), w[cvprmImageFormat])) {
        const bool mono = sensor == codes::kImageMonochrome;
        // A monochrome sensor gets linear and 8-bit monochrome output. Any other sensor that gets
        // here is Bayer: word 4 selects cubic in BayerAlgorithmOfWord, and format 12 is RGB at 3
        // bytes per pixel.
        w[cvprmPostProcessBayerAlgorithm] = mono ? 1 : 4;
        w[cvprmPostProcessImageFormat] = mono ? 2 : 12;
    }
    // With the origin left at 0, this makes the region the full sensor.
    w[cvprmRoiWidth] = c.GetCCDWidth();
    w[cvprmRoiHeight] = c.GetCCDHeight();
    w[cvprmSyncb] = 1;
    w[cvprmNormalizedGain] = kUnityNormalizedGain;
    // A camera without an intensifier gets 0 here and in the 64-bit intensifier gain below, so its
    // minimum gains are not asked for.
    w[cvprmNormIntensGaindB] = c.IsIntensifierAvailable() ? c.GetIntensifierGainMin() : 0;
    // Thousandths of a scale: once applied, red is multiplied by 1.16, green by 1.0 and blue by
    // 1.88.
    w[cvprmPostProcessGainRed] = 1160;
    w[cvprmPostProcessGainGreen] = 1000;
    w[cvprmPostProcessGainBlue] = 1880;
    w[cvprmFan] = 4;
    w[cvprmReadoutPort] = 1;
    w[cvprmEMGain] = c.GetEMGainDefault();
    w[cvprmCloseDelay] = c.GetShutterCloseDelayDefault();
    w[cvprmDitherMode] = c.GetDitherModeDefault() ? 1 : 0;
    w[cvprmHighGainMode] = c.GetHighGainModeDefault() ? 1 : 0;
    w[cvprmVClockPeriod] = c.GetVClockPeriodDefault();
    // Derived from the same constant as the normalized gain word above, so the two describe one
    // gain; change them together.
    SetSigned(s, cvprmS32NormalizedGaindB, c.ConvertNormGainToNormGaindB(kUnityNormalizedGain));
    SetSigned(s, cvprmS32RegulatedCoolingTemp, c.GetMinRegulatedCoolingTemp());
    SetWord64(s, cvprm64Exposure, c.GetDefaultExposure());
    SetWord64(s, cvprm64ExposureRed, kDefaultRedExposureNs);
    SetWord64(s, cvprm64ExposureBlue, kDefaultBlueExposureNs);
    SetWord64(s, cvprm64NormIntensGain,
              c.IsIntensifierAvailable() ? c.GetNormalizedIntensifierGainMin() : 0);
    w[Orva_SettingsHandleWord] = handle;
    w[Orva_SettingsMarkerWord] = ORVA_SETTINGS_MARKER;
}

}  // namespace CV
