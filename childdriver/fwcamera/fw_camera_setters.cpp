// The FireWire camera's setters: each changes one control-shadow field and
// writes that quadlet; the camera applies it at the next commit.
#include <algorithm>
#include <atomic>

#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/fwcamera/setting_codes.h"
#include "childdriver/fwcamera/time_units.h"
#include "childdriver/hal/hal_failure.h"

namespace CV {

namespace ctl = regmap::control;

namespace {

// The ROI origin's vertical field is written as the whole lower half.
constexpr regmap::ControlField kRoiYWrite{4, regmap::kLow16};
// Lowest hardware profile for which SetChan1CalibrationGain writes. The calibration getters
// compare with a constant of their own, which has to keep the same value.
constexpr std::uint32_t kHardwareProfileWithCalibration = 2;
// Tweak values are cut to this width before they are written, and SetMiscCtrlAd cuts its value the
// same way before comparing.
constexpr std::uint32_t kLow16Mask = 0xFFFFu;

}  // namespace

// ---- Writing the shadow -----------------------------------------------------------------

CameraStatus CorvantaFWCamera::WriteControlField(regmap::ControlField field, std::uint32_t value) {
    // The shadow is only as long as the camera's control block, so a field beyond its end counts
    // as an absent feature. Without this test the index below would run past the vector.
    if (field.quadlet >= m_controlShadow.size()) return kCamFeatureAbsent;
    // The atomic reference lets another thread read the quadlet during a change. The load, insert
    // and store remain three separate steps, so writers of fields in the same quadlet must not
    // overlap.
    std::atomic_ref<std::uint32_t> quadlet(m_controlShadow[field.quadlet]);
    const std::uint32_t previous = quadlet.load(std::memory_order_relaxed);
    // The camera is written in whole quadlets, so the new bits are inserted into the previous
    // value and the neighbouring fields go out unchanged.
    std::uint32_t changed = field.bits.Insert(previous, value);
    quadlet.store(changed, std::memory_order_relaxed);
    // The target address is the control block's address plus the quadlet's offset, so m_info must
    // already be decoded.
    const HALStatus status = HAL_CameraWriteData(
        CallRecord(), regmap::QuadletAddress(m_info.control.address, field.quadlet), &changed, 1);
    if (status != HAL_OK) {
        // The camera keeps the old value; so does the shadow, so that the
        // same value is written again next time.
        quadlet.store(previous, std::memory_order_relaxed);
        return ReportHalFailure(status);
    }
    return kCamSuccess;
}

// Writes the go value to the apply register of the command block. The setters here do not call it;
// ReallocateBandwidth does, after it has written a new packet size.
CameraStatus CorvantaFWCamera::WriteCommandGo() {
    const std::uint32_t go = regmap::kCommandGo;
    const HALStatus status = HAL_CameraWriteData(
        CallRecord(), m_info.command.address + regmap::kCommandApplyOffset, &go, 1);
    if (status != HAL_OK) return ReportHalFailure(status);
    return kCamSuccess;
}

// Stops a running stream before a change that cannot be made while images arrive, and notes in
// m_restartStreaming that the stop was made for that reason. Setters call it after their checks
// and before their write, so a failed stop leaves the field unwritten.
CameraStatus CorvantaFWCamera::StopStreamingForChange() {
    // Once the flag is set, further setters return here, so a series such as SetROI stops the
    // stream once and not four times.
    if (!IsCameraStreaming() || m_restartStreaming) return kCamSuccess;
    if (const CameraStatus s = StopStreamingImages()) return s;
    m_restartStreaming = true;
    return kCamSuccess;
}

// ---- Geometry ---------------------------------------------------------------------------

CameraStatus CorvantaFWCamera::SetROI(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                      std::uint32_t height) {
    // Each step returns on failure, and the fields written before it keep their new values. Width
    // and height may end up smaller than asked, because their setters clamp.
    if (const CameraStatus s = SetROIX(x)) return s;
    if (const CameraStatus s = SetROIY(y)) return s;
    if (const CameraStatus s = SetROIWidth(width)) return s;
    return SetROIHeight(height);
}

CameraStatus CorvantaFWCamera::SetROIX(std::uint32_t x) {
    // Comparing with the shadow first means that setting the current value neither stops the
    // stream nor writes to the camera. Most setters below begin this way.
    if (x == GetROIX()) return kCamSuccess;
    if (const CameraStatus s = StopStreamingForChange()) return s;
    return WriteControlField(ctl::kRoiX, x);
}

CameraStatus CorvantaFWCamera::SetROIY(std::uint32_t y) {
    if (y == GetROIY()) return kCamSuccess;
    if (const CameraStatus s = StopStreamingForChange()) return s;
    return WriteControlField(kRoiYWrite, y);
}

CameraStatus CorvantaFWCamera::SetROIWidth(std::uint32_t width) {
    // The clamp comes before the comparison, so a request above the limit counts as unchanged if
    // the limit is already set: with a maximum of 1000 and a current width of 1000, asking for
    // 1200 writes nothing. The limit belongs to the binning in the shadow.
    width = std::min(width, GetMaxCCDWidthForBinningMode(GetSymmetricalBinningMode()));
    if (width == GetROIWidth()) return kCamSuccess;
    if (const CameraStatus s = StopStreamingForChange()) return s;
    return WriteControlField(ctl::kRoiWidth, width);
}

CameraStatus CorvantaFWCamera::SetROIHeight(std::uint32_t height) {
    height = std::min(height, GetMaxCCDHeightForBinningMode(GetSymmetricalBinningMode()));
    if (height == GetROIHeight()) return kCamSuccess;
    if (const CameraStatus s = StopStreamingForChange()) return s;
    return WriteControlField(ctl::kRoiHeight, height);
}

// Changes the binning, then sets the ROI to match. The readout frequency is fitted to the packet
// size first, and that happens even when the binning is already the requested one.
CameraStatus CorvantaFWCamera::SetSymmetricalBinning(std::uint32_t binning) {
    float mhz = GetReadoutFrequency();
    if (const CameraStatus s = AdjustSettingsForMaxPacketSize(
            binning, static_cast<std::uint16_t>(GetBitDepth()), &mhz)) {
        return s;
    }
    const std::uint32_t previous = GetSymmetricalBinningMode();
    if (binning == previous) return kCamSuccess;
    const auto code = codes::BinningCode(binning);
    if (!code) return kCamOutOfRange;
    if (const CameraStatus s = StopStreamingForChange()) return s;
    // The binning has to be in the shadow before the ROI calls below, because SetROIWidth and
    // SetROIHeight clamp to the limits of the binning they read there.
    if (const CameraStatus s = WriteControlField(ctl::kBinningCode, *code)) return s;

    // The ROI follows the binning; these results are not examined.
    if (binning >= 2) {
        // From binning 2 on, the ROI becomes the largest one for that binning, with its origin at
        // 0, 0. Any smaller ROI set before is lost.
        SetROIWidth(GetMaxCCDWidthForBinningMode(binning));
        SetROIX(0);
        SetROIHeight(GetMaxCCDHeightForBinningMode(binning));
        SetROIY(0);
    } else if (previous >= 2) {
        // Reached on the way back from a binned mode, for example from 2 to 1: the ROI returns to
        // the full sensor size. If neither the old nor the new binning is 2 or more, the ROI stays
        // as it is.
        SetROIWidth(GetCCDWidth());
        SetROIHeight(GetCCDHeight());
        SetROIX(0);
        SetROIY(0);
    }
    return kCamSuccess;
}

// ---- Format -------------------------------------------------------------------------------

CameraStatus CorvantaFWCamera::SetBigEndian(bool bigEndian) {
    if (bigEndian == GetBigEndian()) return kCamSuccess;
    // The field holds the opposite flag, so big endian is written as 0.
    return WriteControlField(ctl::kLittleEndian, bigEndian ? 0 : 1);
}

CameraStatus CorvantaFWCamera::SetCompression(std::uint32_t value) {
    if (value == GetCompression()) return kCamSuccess;
    return WriteControlField(ctl::kCompression, value);
}

// Writes the frequency without consulting the packet rules. AdjustSettingsForMaxPacketSize ends by
// calling this method, so applying the rules here would make the two call each other.
CameraStatus CorvantaFWCamera::WriteReadoutFrequency(float mhz) {
    if (mhz == GetReadoutFrequency()) return kCamSuccess;
    const auto code = regmap::ReadoutCodeFromFrequency(mhz);
    if (!code) return kCamOutOfRange;
    if (const CameraStatus s = StopStreamingForChange()) return s;
    return WriteControlField(ctl::kReadoutFrequencyCode, *code);
}

CameraStatus CorvantaFWCamera::SetReadoutFrequency(float mhz) {
    // A frequency without a code is refused before the connection's rules
    // could lower it to one and write that.
    if (!regmap::ReadoutCodeFromFrequency(mhz)) return kCamOutOfRange;
    // The rules may lower `mhz` through the pointer, and in that case they have already written
    // the lower value. The call at the end then compares it with the shadow, and writes when the
    // rules accepted the request unchanged and it differs from the current frequency.
    if (const CameraStatus s = AdjustSettingsForMaxPacketSize(
            GetSymmetricalBinningMode(), static_cast<std::uint16_t>(GetBitDepth()), &mhz)) {
        return s;
    }
    return WriteReadoutFrequency(mhz);
}

// The depth is checked for a code before anything is written. The readout frequency is then fitted
// to the new depth, not the current one, so it is already acceptable when the depth changes.
CameraStatus CorvantaFWCamera::SetBitDepth(std::uint32_t bits) {
    const auto code = codes::BitDepthCode(bits);
    if (!code) return kCamOutOfRange;
    float mhz = GetReadoutFrequency();
    if (const CameraStatus s = AdjustSettingsForMaxPacketSize(
            GetSymmetricalBinningMode(), static_cast<std::uint16_t>(bits), &mhz)) {
        return s;
    }
    // This comparison comes after the adjustment, so asking for the current depth still brings the
    // frequency within the connection's limit.
    if (bits == GetBitDepth()) return kCamSuccess;
    if (const CameraStatus s = StopStreamingForChange()) return s;
    return WriteControlField(ctl::kBitDepthCode, *code);
}


// ---- Exposure -------------------------------------------------------------------------------

CameraStatus CorvantaFWCamera::WriteExposure(regmap::ControlField high, regmap::ControlField low,
                                             std::uint64_t ns) {
    if (ns == ReadExposure(high, low)) return kCamSuccess;
    // With control major version 1 the exposure is one field in microseconds, and the low field is
    // not used. ReadExposure makes the same distinction, and the two must agree.
    if (ControlMajorIs1()) return WriteControlField(high, NanosecondsToMicroseconds(ns));
    // Later versions hold 64-bit nanoseconds in two fields. 5,000,000,000 ns is written as high 1
    // and low 705,032,704, since 1 x 4,294,967,296 + 705,032,704 gives the total. If the high half
    // fails, the low half is not written.
    if (const CameraStatus s = WriteControlField(high, static_cast<std::uint32_t>(ns >> 32))) {
        return s;
    }
    return WriteControlField(low, static_cast<std::uint32_t>(ns));
}

CameraStatus CorvantaFWCamera::SetExposure(std::uint64_t ns) {
    return WriteExposure(ctl::kExposureHigh, ctl::kExposureLow, ns);
}
CameraStatus CorvantaFWCamera::SetRGBFilterRedExposure(std::uint64_t ns) {
    return WriteExposure(ctl::kRedExposureHigh, ctl::kRedExposureLow, ns);
}
CameraStatus CorvantaFWCamera::SetRGBFilterBlueExposure(std::uint64_t ns) {
    return WriteExposure(ctl::kBlueExposureHigh, ctl::kBlueExposureLow, ns);
}

// ---- Trigger and sync-B -----------------------------------------------------------------------

CameraStatus CorvantaFWCamera::SetTriggerMode(std::uint32_t mode) {
    // The bound also protects the table lookup below, which uses `mode` as its index.
    if (mode >= codes::kTriggerModeCount) return kCamOutOfRange;
    if (mode == GetTriggerMode()) return kCamSuccess;
    codes::TriggerCode code = codes::kTriggerCodes[mode];
    // Double-shot mode replaces the plain edge kind by its own. It is read from the shadow at this
    // moment and SetDoubleShotMode does not touch the trigger field, so double shot has to be set
    // before the trigger mode.
    if (code.kind == codes::kEdgeKind && GetDoubleShotMode()) code.kind = codes::kDoubleShotEdgeKind;
    // Kind and variant share one quadlet: both change in the shadow, one write.
    constexpr regmap::ControlField kKindAndVariant{ctl::kTriggerKind.quadlet, {0, 8}};
    // The combined field starts at bit 0, so the bit positions of kind and variant in the quadlet
    // are also their positions in `value`, and both inserts can work on it directly.
    std::uint32_t value = ControlField(kKindAndVariant);
    value = ctl::kTriggerKind.bits.Insert(value, code.kind);
    value = ctl::kTriggerVariant.bits.Insert(value, code.variant);
    if (const CameraStatus s = WriteControlField(kKindAndVariant, value)) return s;
    // Choosing the software trigger also calls Abort, and its status becomes the result although
    // the mode has already been written.
    if (mode == codes::kSoftwareTriggerMode) return Abort();
    return kCamSuccess;
}

CameraStatus CorvantaFWCamera::SetSyncBMode(std::uint32_t mode) {
    if (mode == GetSyncBMode()) return kCamSuccess;
    // Any mode other than 1 is written as 0, so 2 is accepted and has the effect of 0.
    return WriteControlField(ctl::kSyncBMode, mode == 1 ? 1 : 0);
}

// ---- Cooling, fan and sensor modes ---------------------------------------------------------------

CameraStatus CorvantaFWCamera::SetCoolerStatus(bool on) {
    // The comparison precedes the availability test, so a request that matches the current state
    // succeeds even without a cooler. The fan, blackout, high-sensitivity and regulated-cooling
    // setters keep the same order.
    if (on == GetCoolerStatus()) return kCamSuccess;
    if (!IsCoolerAvailable()) return kCamFeatureAbsent;
    return WriteControlField(ctl::kCoolerOn, on ? 1 : 0);
}

CameraStatus CorvantaFWCamera::SetFanSpeed(std::uint32_t speed) {
    // Without fan control GetFanSpeed answers 4, so asking for 4 succeeds and any other speed
    // gives kCamFeatureAbsent.
    if (speed == GetFanSpeed()) return kCamSuccess;
    if (!IsFanControlAvailable()) return kCamFeatureAbsent;
    // Speeds 1 to 4 are written as they are and anything else as 0, which GetFanSpeed reads back
    // as full speed: a request for 7 stores 0 and reports 4.
    return WriteControlField(ctl::kFanSpeed, speed >= 1 && speed <= 4 ? speed : 0);
}

CameraStatus CorvantaFWCamera::SetBlackoutMode(bool on) {
    if (on == GetBlackoutMode()) return kCamSuccess;
    if (!IsBlackoutModeAvailable()) return kCamFeatureAbsent;
    return WriteControlField(ctl::kBlackoutMode, on ? 1 : 0);
}

CameraStatus CorvantaFWCamera::SetHighSensitivityMode(bool on) {
    if (on == GetHighSensitivityMode()) return kCamSuccess;
    if (!IsHighSensitivityModeAvailable()) return kCamFeatureAbsent;
    return WriteControlField(ctl::kHighSensitivityMode, on ? 1 : 0);
}

CameraStatus CorvantaFWCamera::SetRegulatedCoolingTemp(std::int32_t degrees) {
    if (degrees == GetRegulatedCoolingTemperature()) return kCamSuccess;
    if (!IsRegulatedCoolingAvailable()) return kCamFeatureAbsent;
    // The limits apply to whole degrees before the conversion to the raw value, and both ends are
    // allowed. They are separate from the range the getters use for their answers.
    if (degrees < codes::kCoolingSetLowest || degrees > codes::kCoolingSetHighest) {
        return kCamOutOfRange;
    }
    return WriteControlField(ctl::kRegulatedCoolingSetPoint, codes::CoolingCelsiusToRaw(degrees));
}

CameraStatus CorvantaFWCamera::SetShutterCloseDelay(std::uint32_t delay) {
    if (!IsShutterCloseDelayAvailable()) return kCamFeatureAbsent;
    return WriteControlField(ctl::kShutterCloseDelayRaw, codes::ShutterDelayToRaw(delay));
}

// ---- Colour wheel and double shot ------------------------------------------------------------------

CameraStatus CorvantaFWCamera::SetRGBFilterCycle(bool on) {
    // The cycle mode changes what GetImageFormat and GetTriggerModes answer, and the stream is
    // stopped before it is switched.
    if (on == GetRGBFilterCycleMode()) return kCamSuccess;
    if (const CameraStatus s = StopStreamingForChange()) return s;
    return WriteControlField(ctl::kRGBFilterCycle, on ? 1 : 0);
}

CameraStatus CorvantaFWCamera::SetRGBFilterActive(bool on) {
    return WriteControlField(ctl::kRGBFilterActive, on ? 1 : 0);
}

CameraStatus CorvantaFWCamera::SetRGBFilterStartColour(std::uint32_t colour) {
    // GetRGBFilterStartColour returns the stored code, not the caller's colour, so the conversion
    // has to come before the comparison.
    const std::uint32_t code = codes::StartColourCode(colour);
    if (code == GetRGBFilterStartColour()) return kCamSuccess;
    return WriteControlField(ctl::kRGBFilterStartColour, code);
}

CameraStatus CorvantaFWCamera::SetRGBFilterDelays(std::uint32_t value) {
    return WriteControlField(ctl::kRGBFilterDelays, value);
}

CameraStatus CorvantaFWCamera::SetDoubleShotMode(bool on) {
    // An unsupported double shot reports success and writes nothing, unlike the other optional
    // features, which return kCamFeatureAbsent. Callers cannot tell from the status that the mode
    // was ignored.
    if (!IsDoubleShotSupported()) return kCamSuccess;
    return WriteControlField(ctl::kDoubleShotMode, on ? 1 : 0);
}

// ---- EM gain, dither, high gain, calibration, vertical clock -----------------------------------------

CameraStatus CorvantaFWCamera::SetChan1CalibrationGain(std::uint32_t value) {
    if (GetHardwareProfile() < kHardwareProfileWithCalibration) return kCamFeatureAbsent;
    // Only the low 8 bits are kept: 0x1FF is written as 0xFF, without an error.
    return WriteControlField(ctl::kChan1CalibrationGain, value & 0xFFu);
}

CameraStatus CorvantaFWCamera::SetDither(bool on) {
    if (!IsDitherControlAvailable()) return kCamFeatureAbsent;
    return WriteControlField(ctl::kDitherMode, on ? 1 : 0);
}

CameraStatus CorvantaFWCamera::SetHighGainMode(bool on) {
    if (!IsHighGainModeAvailable()) return kCamFeatureAbsent;
    return WriteControlField(ctl::kHighGainMode, on ? 1 : 0);
}

CameraStatus CorvantaFWCamera::SetVClockPeriod(std::uint32_t period) {
    if (!IsVClockControlAvailable()) return kCamFeatureAbsent;
    // The resolution getter gives 0 on cameras without clock control, so the availability test
    // above must come first for the conversion to receive the camera's own resolution.
    return WriteControlField(ctl::kVClockPeriodRaw,
                             codes::VClockPeriodToRaw(period, GetVClockFrequencyResolution()));
}

CameraStatus CorvantaFWCamera::SetEMGain(std::uint32_t gain) {
    if (!IsEMGainAvailable()) return kCamFeatureAbsent;
    if (gain < GetEMGainMin() || gain > GetEMGainMax()) return kCamOutOfRange;
    // The register counts down from the maximum: with a maximum of 1000, gain 300 is stored as 700
    // and gain 1000 as 0. The range check above keeps this unsigned subtraction from wrapping, and
    // GetEMGain reverses it.
    return WriteControlField(ctl::kEMGainFlipped, GetEMGainMax() - gain);
}

// ---- Tweak registers ------------------------------------------------------------------------------

CameraStatus CorvantaFWCamera::WriteTweakRegister(regmap::ControlField field,
                                                 std::uint32_t value) {
    // Common gate of the tweak setters below. A camera without these registers answers kCamRefused
    // here, not kCamFeatureAbsent.
    if (!IsTweekingRegisterSupported()) return kCamRefused;
    return WriteControlField(field, value & kLow16Mask);
}

CameraStatus CorvantaFWCamera::SetSubCpAd(std::uint32_t value) {
    return WriteTweakRegister(ctl::kSubCp, value);
}
CameraStatus CorvantaFWCamera::SetSubAd(std::uint32_t value) {
    return WriteTweakRegister(ctl::kSub, value);
}
CameraStatus CorvantaFWCamera::SetResetVhAd(std::uint32_t value) {
    return WriteTweakRegister(ctl::kResetVh, value);
}
CameraStatus CorvantaFWCamera::SetV1VmAd(std::uint32_t value) {
    return WriteTweakRegister(ctl::kV1Vm, value);
}
CameraStatus CorvantaFWCamera::SetV2VmAd(std::uint32_t value) {
    return WriteTweakRegister(ctl::kV2Vm, value);
}
CameraStatus CorvantaFWCamera::SetV3VmAd(std::uint32_t value) {
    return WriteTweakRegister(ctl::kV3Vm, value);
}
CameraStatus CorvantaFWCamera::SetV4VmAd(std::uint32_t value) {
    return WriteTweakRegister(ctl::kV4Vm, value);
}
CameraStatus CorvantaFWCamera::SetMiscCtrlAd(std::uint32_t value) {
    // The comparison must be made before the write, which updates the shadow and would make the
    // two values equal. It uses the masked value, so 0x10005 over a stored 5 is no change.
    const bool changed = ControlField(ctl::kMiscCtrl) != (value & kLow16Mask);
    const CameraStatus s = WriteTweakRegister(ctl::kMiscCtrl, value);
    // The flag is set only after a successful write of a different value, and later calls that
    // change nothing do not clear it.
    if (s == kCamSuccess && changed) m_miscCtrlChanged = true;
    return s;
}

// ---- Parameter-set number ----------------------------------------------------------------------------

CameraStatus CorvantaFWCamera::SetPSN(std::uint32_t number) {
    // The number is reduced to its low 8 bits without an error, so 300 is stored as 44.
    return WriteControlField(ctl::kPSN, number & 0xFFu);
}

}  // namespace CV
