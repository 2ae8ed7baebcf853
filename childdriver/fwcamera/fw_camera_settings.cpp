// The FireWire camera's settings as the control shadow and the configuration
// block give them: geometry, format, exposure, trigger, cooling and the
// optional features.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/fwcamera/setting_codes.h"
#include "childdriver/fwcamera/time_units.h"

namespace CV {

namespace ctl = regmap::control;

namespace {

// The getters read the whole upper and lower halves of the ROI quadlets.
constexpr regmap::ControlField kRoiXRead{4, regmap::kHigh16};
// X and Y share quadlet 4, X in the upper half and Y in the lower: 0x00100020 reads as X 16 and Y
// 32.
constexpr regmap::ControlField kRoiYRead{4, regmap::kLow16};
// Width and height share quadlet 3 in the same way, with the width in the upper half.
constexpr regmap::ControlField kRoiWidthRead{3, regmap::kHigh16};
constexpr regmap::ControlField kRoiHeightRead{3, regmap::kLow16};

// Answer of GetFanSpeed when there is no fan control and for every stored code outside 1 to 3.
constexpr std::uint32_t kFullFanSpeed = 4;
// Lowest hardware profile for which the calibration gain and its default are answered. It must
// match the constant of the same name beside the setters.
constexpr std::uint32_t kHardwareProfileWithCalibration = 2;

// Regulated-cooling temperatures outside this range are not answered.
constexpr std::int32_t kCoolingLowest = -55;
// Both limits belong to the range: a raw value that converts to 50 degrees is answered as 50, one
// that converts to 51 as 0.
constexpr std::int32_t kCoolingHighest = 50;

// Shared by the lower limit, the upper limit and the set point of regulated cooling. Since 0 is
// also a real temperature, a caller has to ask IsRegulatedCoolingAvailable to know whether a 0
// means anything.
std::int32_t CoolingDegreesOrZero(bool available, std::uint32_t raw) {
    if (!available) return 0;
    const std::int32_t degrees = regmap::CoolingRawToCelsius(raw);
    return degrees >= kCoolingLowest && degrees <= kCoolingHighest ? degrees : 0;
}

}  // namespace

// ---- Geometry and format ----------------------------------------------------------------

std::uint32_t CorvantaFWCamera::GetROIX() const { return ControlField(kRoiXRead); }
std::uint32_t CorvantaFWCamera::GetROIY() const { return ControlField(kRoiYRead); }
std::uint32_t CorvantaFWCamera::GetROIWidth() const { return ControlField(kRoiWidthRead); }
std::uint32_t CorvantaFWCamera::GetROIHeight() const { return ControlField(kRoiHeightRead); }

std::uint32_t CorvantaFWCamera::GetBitDepth() const {
    // The code alone does not settle the depth: the decoder also takes the camera's maximum bit
    // depth.
    return codes::BitDepthFromCode(ControlField(ctl::kBitDepthCode), GetMaxBitDepth());
}

std::uint32_t CorvantaFWCamera::GetPSN() const { return ControlField(ctl::kPSN); }
std::uint32_t CorvantaFWCamera::GetCompression() const { return ControlField(ctl::kCompression); }

std::uint32_t CorvantaFWCamera::GetSymmetricalBinningMode() const {
    // Decides how the binning code is decoded. GetSymmetricalBinningModes builds its list with the
    // same test, so the two have to change together.
    const bool eight = CheckConfigRegVersion(2, 2) && m_info.eightByEightBinning;
    return regmap::BinningFromCode(ControlField(ctl::kBinningCode), eight);
}

void CorvantaFWCamera::GetHorizontalBinningModes(std::vector<std::uint32_t>& modes) const {
    // No separate horizontal modes are offered. The vector is emptied here, while
    // GetReadoutFrequencyModes and GetTriggerModes append to whatever it holds.
    modes.clear();
}
void CorvantaFWCamera::GetVerticalBinningModes(std::vector<std::uint32_t>& modes) const {
    modes.clear();
}

// Gives the format of the delivered image, which can differ from the sensor's kind. A monochrome
// sensor reports the colour-wheel format while the filter cycle is on, and a Bayer sensor reports
// monochrome from binning 2 on.
std::uint32_t CorvantaFWCamera::GetImageFormat() const {
    switch (m_info.sensorKind) {
        case regmap::SensorKind::Monochrome:
            return GetRGBFilterCycleMode() ? codes::kImageColourWheel : codes::kImageMonochrome;
        case regmap::SensorKind::Bayer:
            return GetSymmetricalBinningMode() < 2 ? codes::kImageBayer : codes::kImageMonochrome;
        default:
            return codes::kImageNone;
    }
}

std::uint32_t CorvantaFWCamera::GetImageWidth() const {
    const std::uint32_t binning = GetSymmetricalBinningMode();
    const std::uint32_t width = GetROIWidth();
    // With binning the width is held to the limit for that mode, even if the ROI in the shadow is
    // still larger: a ROI of 1600 with a limit of 800 gives 800. This matters because
    // SetSymmetricalBinning does not check whether its ROI writes succeeded. Without binning the
    // ROI width is returned as it is.
    return binning > 1 ? std::min(width, GetMaxCCDWidthForBinningMode(binning)) : width;
}

std::uint32_t CorvantaFWCamera::GetImageHeight() const {
    const std::uint32_t binning = GetSymmetricalBinningMode();
    const std::uint32_t height = GetROIHeight();
    return binning > 1 ? std::min(height, GetMaxCCDHeightForBinningMode(binning)) : height;
}

std::uint32_t CorvantaFWCamera::GetImageSize() const {
    // Depths up to 8 bits take one byte per pixel and deeper ones two, so 640 x 480 pixels at 12
    // bits need 614,400 bytes. The product is formed in 32 bits and has to fit in them.
    const std::uint32_t bytes = GetBitDepth() <= 8 ? 1 : 2;
    return GetImageWidth() * GetImageHeight() * bytes;
}

// ---- Readout frequency ------------------------------------------------------------------

float CorvantaFWCamera::GetReadoutFrequency() const {
    return regmap::ReadoutFrequencyFromCode(ControlField(ctl::kReadoutFrequencyCode));
}

void CorvantaFWCamera::GetReadoutFrequencyModes(std::vector<float>& modes) const {
    // Appends the base frequencies and keeps what the vector already holds. The minimum and
    // maximum below each start from an empty vector for that reason.
    modes.insert(modes.end(), std::begin(codes::kBaseReadoutFrequencies),
                 std::end(codes::kBaseReadoutFrequencies));
}

float CorvantaFWCamera::GetReadoutFrequencyMin() const {
    std::vector<float> modes;
    GetReadoutFrequencyModes(modes);
    // Starting from the largest float lets the first mode replace it. An empty list would return
    // FLT_MAX itself.
    float lowest = FLT_MAX;
    for (const float f : modes) lowest = std::min(lowest, f);
    return lowest;
}

float CorvantaFWCamera::GetReadoutFrequencyMax() const {
    std::vector<float> modes;
    GetReadoutFrequencyModes(modes);
    // An empty list would give 0 here, since no mode replaces the starting value.
    float highest = 0.0f;
    for (const float f : modes) highest = std::max(highest, f);
    return highest;
}

// ---- Exposure -----------------------------------------------------------------------------

std::uint64_t CorvantaFWCamera::ReadExposure(regmap::ControlField high,
                                             regmap::ControlField low) const {
    // Control major version 1 keeps the exposure in the high field alone, in microseconds, so the
    // low field is ignored. The result is in nanoseconds either way, which lets WriteExposure
    // compare it directly with a request.
    if (ControlMajorIs1()) return MicrosecondsToNanoseconds(ControlField(high));
    // The high half is widened to 64 bits before the shift, because shifting a 32-bit value by 32
    // is undefined. High 2 and low 10 give 8,589,934,602 ns.
    return (std::uint64_t{ControlField(high)} << 32) | ControlField(low);
}

std::uint64_t CorvantaFWCamera::GetExposure() const {
    return ReadExposure(ctl::kExposureHigh, ctl::kExposureLow);
}
std::uint64_t CorvantaFWCamera::GetRGBFilterRedExposure() const {
    return ReadExposure(ctl::kRedExposureHigh, ctl::kRedExposureLow);
}
std::uint64_t CorvantaFWCamera::GetRGBFilterBlueExposure() const {
    return ReadExposure(ctl::kBlueExposureHigh, ctl::kBlueExposureLow);
}

// ---- Offset ---------------------------------------------------------------------------------

std::uint32_t CorvantaFWCamera::GetOffset() const { return ControlField(ctl::kOffset); }
// The current offset, its minimum and its maximum all pass through the same conversion, so the
// three results can be compared with one another.
std::int32_t CorvantaFWCamera::GetAbsoluteOffset() const {
    return ConvertOffsetToAbsoluteOffset(GetOffset());
}
std::int32_t CorvantaFWCamera::GetAbsoluteOffsetMin() const {
    return ConvertOffsetToAbsoluteOffset(GetOffsetMin());
}
std::int32_t CorvantaFWCamera::GetAbsoluteOffsetMax() const {
    return ConvertOffsetToAbsoluteOffset(GetOffsetMax());
}

// ---- Trigger and sync-B -----------------------------------------------------------------------

std::uint32_t CorvantaFWCamera::GetTriggerMode() const {
    // Combines the two trigger fields into one mode number. Of the variant, only whether it is
    // nonzero matters here.
    return codes::TriggerModeFromKind(ControlField(ctl::kTriggerKind),
                                      ControlField(ctl::kTriggerVariant) != 0);
}

std::uint32_t CorvantaFWCamera::GetSyncBMode() const {
    // Only 0 and 1 are ever written; the other codes read as the mask mode.
    return ControlField(ctl::kSyncBMode) == 1 ? 1 : 0;
}

void CorvantaFWCamera::GetSyncBModes(std::vector<std::uint32_t>& modes) const {
    modes.push_back(0);
    modes.push_back(1);
}

void CorvantaFWCamera::GetTriggerModes(std::vector<std::uint32_t>& modes) const {
    // While the filter cycle is on, only modes 0 and 5 are listed; otherwise it is 0 to 5.
    // SetTriggerMode does not consult this list, so a caller that wants the restriction has to
    // apply it.
    if (GetRGBFilterCycleMode()) {
        modes.push_back(0);
        modes.push_back(5);
        return;
    }
    for (std::uint32_t mode = 0; mode <= 5; ++mode) modes.push_back(mode);
}

std::uint32_t CorvantaFWCamera::GetTriggerDelay() const { return ControlField(ctl::kTriggerDelay); }

// ---- Cooling, fan and sensor modes ---------------------------------------------------------

bool CorvantaFWCamera::GetCoolerStatus() const { return ControlField(ctl::kCoolerOn) != 0; }

std::uint32_t CorvantaFWCamera::GetFanSpeed() const {
    if (!IsFanControlAvailable()) return kFullFanSpeed;
    const std::uint32_t speed = ControlField(ctl::kFanSpeed);
    // Stored codes 1, 2 and 3 are answered as they are. Both 4 and the 0 that SetFanSpeed writes
    // for unknown speeds come back as 4.
    return speed >= 1 && speed <= 3 ? speed : kFullFanSpeed;
}

bool CorvantaFWCamera::GetBlackoutMode() const {
    // The capability is tested before the shadow, so an absent feature reads as off whatever the
    // register holds. SetBlackoutMode relies on this: switching off an absent feature succeeds,
    // switching it on does not.
    return IsBlackoutModeAvailable() && ControlField(ctl::kBlackoutMode) != 0;
}
bool CorvantaFWCamera::GetHighSensitivityMode() const {
    return IsHighSensitivityModeAvailable() && ControlField(ctl::kHighSensitivityMode) != 0;
}

// The two limits are raw values from the configuration block and do not change with the setters;
// the set point below comes from the control shadow.
std::int32_t CorvantaFWCamera::GetMinRegulatedCoolingTemp() const {
    return CoolingDegreesOrZero(IsRegulatedCoolingAvailable(), m_info.regulatedCoolingLowRaw);
}
std::int32_t CorvantaFWCamera::GetMaxRegulatedCoolingTemp() const {
    return CoolingDegreesOrZero(IsRegulatedCoolingAvailable(), m_info.regulatedCoolingHighRaw);
}
std::int32_t CorvantaFWCamera::GetRegulatedCoolingTemperature() const {
    return CoolingDegreesOrZero(IsRegulatedCoolingAvailable(),
                                ControlField(ctl::kRegulatedCoolingSetPoint));
}

// Reads the status block afresh into a block of its own: a settings page
// polls this on its thread while a capture thread may ask the same, so the
// camera's stored register picture is left as the open read it.
bool CorvantaFWCamera::GetRegulatedCoolingTemperatureLock() {
    // A false answer covers several cases: no regulated cooling, a failed read, and a temperature
    // that is not locked. The caller cannot tell them apart.
    if (!IsRegulatedCoolingAvailable()) return false;
    std::uint32_t version = 0;
    std::vector<std::uint32_t> status;
    // The address comes from the decoded root directory, so ReadCameraInfo must have run before.
    // Each call costs two reads from the camera when the version has a known length, one for the
    // version and one for the block.
    if (ReadRegisterSet(m_info.root.statusAddress, regmap::kStatusLengths, version, status) !=
        kCamSuccess) {
        return false;
    }
    return regmap::IsCoolingLocked(version, status);
}

// ---- Colour wheel and double shot --------------------------------------------------------------

bool CorvantaFWCamera::GetRGBFilterCycleMode() const {
    // Read by GetImageFormat and GetTriggerModes as well, so their answers change as soon as the
    // shadow does.
    return ControlField(ctl::kRGBFilterCycle) != 0;
}
// Returns the stored code without converting it back to the colour number that
// SetRGBFilterStartColour accepts.
std::uint32_t CorvantaFWCamera::GetRGBFilterStartColour() const {
    return ControlField(ctl::kRGBFilterStartColour);
}
bool CorvantaFWCamera::GetDoubleShotMode() const {
    return IsDoubleShotSupported() && ControlField(ctl::kDoubleShotMode) != 0;
}

// ---- EM gain, dither, high gain, calibration -----------------------------------------------------

std::uint32_t CorvantaFWCamera::GetEMGain() const {
    if (!IsEMGainAvailable()) return 0;
    // Undoes the flipped storage used by SetEMGain: with a maximum of 1000, a stored 700 is a gain
    // of 300 and a stored 0 is the full 1000.
    return m_info.emGainMax - ControlField(ctl::kEMGainFlipped);
}
std::uint32_t CorvantaFWCamera::GetEMGainDefault() const {
    return IsEMGainAvailable() ? m_info.emGainDefault : 0;
}
// Without EM gain both limits and the default are 0. SetEMGain tests the feature before it uses
// these limits, so a gain of 0 is not accepted by accident.
std::uint32_t CorvantaFWCamera::GetEMGainMin() const {
    return IsEMGainAvailable() ? m_info.emGainMin : 0;
}
std::uint32_t CorvantaFWCamera::GetEMGainMax() const {
    return IsEMGainAvailable() ? m_info.emGainMax : 0;
}

bool CorvantaFWCamera::GetDitherMode() const {
    return IsDitherControlAvailable() && ControlField(ctl::kDitherMode) != 0;
}
bool CorvantaFWCamera::GetHighGainMode() const {
    return IsHighGainModeAvailable() && ControlField(ctl::kHighGainMode) != 0;
}
// The defaults come from the configuration block and stay the same whatever SetDither writes; only
// GetDitherMode follows the shadow.
bool CorvantaFWCamera::GetDitherModeDefault() const {
    return IsDitherControlAvailable() && m_info.ditherModeDefault;
}
bool CorvantaFWCamera::GetHighGainModeDefault() const {
    return IsHighGainModeAvailable() && m_info.highGainModeDefault;
}

std::uint32_t CorvantaFWCamera::GetChan1CalibrationGainDefault() const {
    return GetHardwareProfile() >= kHardwareProfileWithCalibration
               ? m_info.chan1CalibrationGainDefault
               : 0;
}
// Hardware profiles below 2 answer 0 without looking at the register, matching the setter, which
// refuses to write there.
std::uint32_t CorvantaFWCamera::GetChan1CalibrationGain() const {
    return GetHardwareProfile() >= kHardwareProfileWithCalibration
               ? ControlField(ctl::kChan1CalibrationGain)
               : 0;
}

// ---- Vertical clock ----------------------------------------------------------------------------

std::uint32_t CorvantaFWCamera::GetVClockFrequencyResolution() const {
    // A resolution of 0 stands for missing clock control. The period getters below do not test the
    // feature themselves and pass this value on, so VClockRawToPeriod also has to accept 0.
    return IsVClockControlAvailable() ? m_info.vClockFrequencyResolution : 0;
}

std::uint32_t CorvantaFWCamera::GetVClockPeriodDefault() const {
    return codes::VClockRawToPeriod(m_info.vClockPeriodDefaultRaw, GetVClockFrequencyResolution());
}
std::uint32_t CorvantaFWCamera::GetVClockPeriodMin() const {
    return codes::VClockRawToPeriod(m_info.vClockPeriodMinRaw, GetVClockFrequencyResolution());
}
std::uint32_t CorvantaFWCamera::GetVClockPeriodMax() const {
    return codes::VClockRawToPeriod(m_info.vClockPeriodMaxRaw, GetVClockFrequencyResolution());
}
// The current period is converted with the same function and resolution as the default and the
// limits, so all four are in the same unit. Only this one reads the shadow.
std::uint32_t CorvantaFWCamera::GetVClockPeriod() const {
    return codes::VClockRawToPeriod(ControlField(ctl::kVClockPeriodRaw),
                                    GetVClockFrequencyResolution());
}

// ---- Shutter-close delay -------------------------------------------------------------------------

std::uint32_t CorvantaFWCamera::GetShutterCloseDelay() const {
    if (!IsShutterCloseDelayAvailable()) return 0;
    // Reverses the ShutterDelayToRaw conversion made by SetShutterCloseDelay, so callers see
    // delays and never raw register values.
    return codes::ShutterRawToDelay(ControlField(ctl::kShutterCloseDelayRaw));
}
std::uint32_t CorvantaFWCamera::GetShutterCloseDelayDefault() const {
    if (!IsShutterCloseDelayAvailable()) return 0;
    return codes::ShutterRawToDelay(m_info.shutterCloseDelayDefaultRaw);
}
// The upper limit is a fixed constant, not a value from the configuration block as the default is.
std::uint32_t CorvantaFWCamera::GetShutterCloseDelayMax() const {
    return IsShutterCloseDelayAvailable() ? codes::kShutterCloseDelayMax : 0;
}

// ---- Tweak-register defaults ---------------------------------------------------------------------

namespace {
// Keeps the rule for the tweak defaults in one place: cameras without these registers answer 0. A
// 0 can also be a real default, so IsTweekingRegisterSupported has to be asked to tell the two
// apart.
std::uint32_t IfTweak(bool supported, std::uint32_t value) { return supported ? value : 0; }
}  // namespace

std::uint32_t CorvantaFWCamera::GetSubCpDefAd() const {
    return IfTweak(IsTweekingRegisterSupported(), m_info.subCpDefault);
}
std::uint32_t CorvantaFWCamera::GetResetVhDefAd() const {
    return IfTweak(IsTweekingRegisterSupported(), m_info.resetVhDefault);
}
std::uint32_t CorvantaFWCamera::GetV1VmDefAd() const {
    return IfTweak(IsTweekingRegisterSupported(), m_info.v1VmDefault);
}
std::uint32_t CorvantaFWCamera::GetV2VmDefAd() const {
    return IfTweak(IsTweekingRegisterSupported(), m_info.v2VmDefault);
}
std::uint32_t CorvantaFWCamera::GetV3VmDefAd() const {
    return IfTweak(IsTweekingRegisterSupported(), m_info.v3VmDefault);
}
std::uint32_t CorvantaFWCamera::GetV4VmDefAd() const {
    return IfTweak(IsTweekingRegisterSupported(), m_info.v4VmDefault);
}
// Gives the configured default, not the value last written by SetMiscCtrlAd.
std::uint32_t CorvantaFWCamera::GetMiscCtrlDefAd() const {
    return IfTweak(IsTweekingRegisterSupported(), m_info.miscCtrlDefault);
}

}  // namespace CV
