// The FireWire camera's set-up and commit: the gain model, the complete
// default control state, and the commit that makes the camera apply its
// changed control registers.
#include <functional>
#include <mutex>

#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/hal/hal_failure.h"

namespace CV {

namespace {

constexpr std::uint32_t kDefaultNormalizedGain = 1'000'000;
constexpr std::uint32_t kDefaultBitDepth = 8;
// In nanoseconds: 28.1 ms for red here and 34.9 ms for blue below.
constexpr std::uint64_t kDefaultRedExposureNs = 28'100'000;
constexpr std::uint64_t kDefaultBlueExposureNs = 34'900'000;
constexpr std::uint32_t kFullFanSpeed = 4;
constexpr std::uint32_t kSyncBExpose = 1;
constexpr std::uint32_t kSubDefaultScale = 1000;
// A default whose feature the camera lacks is not written.
constexpr CameraStatus kSkipped = kCamSuccess;

// A field the control block is too short for is left out of the default
// state; every other status ends the set-up.
bool SetupFailed(CameraStatus s) { return s != kCamSuccess && s != kCamFeatureAbsent; }

}  // namespace

// Success must be zero for the short if form used here and below: any nonzero status returns at
// once. Both gain set-ups come before the control registers because the default steps there
// already set a normalized gain and, on a camera with an intensifier, a normalized intensifier
// gain.
CameraStatus CorvantaFWCamera::SetupCamera() {
    if (const CameraStatus s = SetupNormalizedGain()) return s;
    if (const CameraStatus s = SetupNormalizedIntensifiedGain()) return s;
    // The quadlet passed in is only a starting value; the callee reads the camera's own over it
    // before using it.
    if (const CameraStatus s = SetupControlRegisters(m_info.control.address,
                                                     regmap::kControlLengths,
                                                     m_info.control.versionQuadlet)) {
        return s;
    }
    // Sized last, since the step above may have re-read the configuration and the CCD dimensions
    // have to be taken after that.
    GetImagePipeline().Setup(GetCCDWidth(), GetCCDHeight());
    return kCamSuccess;
}

// Reads the configuration block into m_configuration and decodes it into m_info. Its callers run
// it after WriteCommandGo, so that the values reflect what was just applied. If the read fails,
// m_info is not decoded again.
CameraStatus CorvantaFWCamera::RereadConfiguration() {
    std::uint32_t versionQuadlet = 0;
    if (const CameraStatus s = ReadRegisterSet(m_info.configuration.address,
                                               regmap::kConfigurationLengths, versionQuadlet,
                                               m_configuration)) {
        return s;
    }
    regmap::DecodeConfiguration(regmap::ConfigurationBlock(versionQuadlet, m_configuration),
                                m_info);
    return kCamSuccess;
}

CameraStatus CorvantaFWCamera::SetupControlRegisters(std::uint32_t controlAddress,
                                                     regmap::LengthTable table,
                                                     std::uint32_t versionQuadlet) {
    // The version the camera has now decides the shadow's length.
    const HALStatus read = HAL_CameraReadData(CallRecord(), controlAddress, &versionQuadlet, 1);
    // Up to here neither m_info nor the shadow has been touched, so a failed read leaves both as
    // they were.
    if (read != HAL_OK) return ReportHalFailure(read);
    m_info.control.address = controlAddress;
    m_info.control.versionQuadlet = versionQuadlet;
    m_info.control.version = regmap::BlockVersion::FromQuadlet(versionQuadlet);
    m_info.control.length = regmap::CalculateRegisterLength(table, versionQuadlet);
    // Sized and zeroed before the first setter runs; whatever the shadow held from an earlier
    // set-up is discarded.
    m_controlShadow.assign(m_info.control.length, 0);

    // A first, separate commit for these cameras: the configuration is re-read before the default
    // steps below ask for CCD dimensions and default values. Here an absent feature is tolerated
    // from the ROI setters, but not from the go or the re-read.
    if (IsTweekingRegisterSupported()) {
        if (const CameraStatus s = SetROIX(1); SetupFailed(s)) return s;
        if (const CameraStatus s = SetROIY(1); SetupFailed(s)) return s;
        if (const CameraStatus s = SetROIHeight(1); SetupFailed(s)) return s;
        if (const CameraStatus s = SetROIWidth(1); SetupFailed(s)) return s;
        SetMiscCtrlAd(GetMiscCtrlDefAd());  // not examined
        if (const CameraStatus s = WriteCommandGo()) return s;
        if (const CameraStatus s = RereadConfiguration()) return s;
    }

    // Each step returns its first failure.
    using Step = std::function<CameraStatus()>;
    // Each lambda calls its getters and feature checks only when its turn comes, so it sees what
    // earlier steps left. Order matters: the ROI origin returns to 0 before the size grows,
    // because a 1000-wide window at x = 1 would end at 1001, past a 1000-wide sensor. Binning
    // likewise passes through 2 and ends at 1.
    const Step steps[] = {
        [&] { return SetPSN(m_halCamera.index); },
        [&] { return SetCompression(0); },
        [&] { return SetReadoutFrequency(GetReadoutFrequencyDefault()); },
        [&] { return SetBitDepth(kDefaultBitDepth); },
        [&] { return SetNormalizedGain(kDefaultNormalizedGain); },
        [&] { return SetAbsoluteOffset(0); },
        [&] { return SetTriggerMode(0); },
        // Through a 1x1 ROI at (1, 1), so that every ROI quadlet is written.
        [&] { return SetROIX(1); },
        [&] { return SetROIY(1); },
        [&] { return SetROIHeight(1); },
        [&] { return SetROIWidth(1); },
        [&] { return SetROIX(0); },
        [&] { return SetROIY(0); },
        [&] { return SetROIHeight(GetCCDHeight()); },
        [&] { return SetROIWidth(GetCCDWidth()); },
        [&] { return SetExposure(GetDefaultExposure()); },
        [&] { return SetRGBFilterDelays(GetRGBFilterDefaultDelays()); },
        [&] { return SetRGBFilterStartColour(0); },
        [&] { return SetRGBFilterRedExposure(kDefaultRedExposureNs); },
        [&] { return SetRGBFilterBlueExposure(kDefaultBlueExposureNs); },
        [&] { return SetSymmetricalBinning(2); },
        [&] { return SetSymmetricalBinning(1); },
        [&] { return IsRTVModeSupported() ? SetRTVMode(false) : kSkipped; },
        [&] {
            return IsVClockControlAvailable() ? SetVClockPeriod(GetVClockPeriodDefault())
                                              : kSkipped;
        },
        [&] { return IsSyncBSupported() ? SetSyncBMode(kSyncBExpose) : kSkipped; },
        [&] { return IsEMGainAvailable() ? SetEMGain(GetEMGainDefault()) : kSkipped; },
        [&] {
            return IsIntensifierAvailable()
                       ? SetNormalizedIntensifierGain(GetNormalizedIntensifierGainMin())
                       : kSkipped;
        },
        [&] { return IsFanControlAvailable() ? SetFanSpeed(kFullFanSpeed) : kSkipped; },
        [&] { return IsRGBFilterSupported() ? SetRGBFilterActive(true) : kSkipped; },
        [&] {
            return IsShutterCloseDelayAvailable()
                       ? SetShutterCloseDelay(GetShutterCloseDelayDefault())
                       : kSkipped;
        },
        [&] {
            // The target temperature is set before the next step switches the cooler on.
            return IsRegulatedCoolingAvailable()
                       ? SetRegulatedCoolingTemp(GetMinRegulatedCoolingTemp())
                       : kSkipped;
        },
        [&] { return IsCoolerAvailable() ? SetCoolerStatus(true) : kSkipped; },
    };
    // A failing step returns before the final commit, so the defaults set so far are not followed
    // by a go.
    for (const Step& step : steps) {
        if (const CameraStatus s = step(); SetupFailed(s)) return s;
    }

    if (IsTweekingRegisterSupported()) {
        // Their results are not examined.
        SetSubCpAd(GetSubCpDefAd());
        // The default is 1000 times what the setter takes: 5000 is set as 5.
        SetSubAd(GetSubDefAd() / kSubDefaultScale);
        SetResetVhAd(GetResetVhDefAd());
        SetV1VmAd(GetV1VmDefAd());
        SetV2VmAd(GetV2VmDefAd());
        SetV3VmAd(GetV3VmDefAd());
        SetV4VmAd(GetV4VmDefAd());
    }

    // Images leave the camera little-endian.
    SetBigEndian(false);  // not examined
    return UpdateSettingsOnCamera();
}

CameraStatus CorvantaFWCamera::UpdateSettingsOnCamera() {
    {
        // PrivatePeekNewFrame reads the number under this same lock, so a starting frame waits out
        // a commit in progress. The scope must close before the restart below: the transport's
        // thread takes its connection lock first and this one second, and starting the stream with
        // this one held could deadlock.
        const orva::sys::CheckedLock settings(m_settingsLock);
        // Frames exposed from now on carry the new number; those still in
        // flight with the old one are discarded.
        if (const CameraStatus s = SetPSN(GetPSN() + 1)) return s;
        GetImagePipeline().ResetFilters();
        if (const CameraStatus s = WriteCommandGo()) return s;
    }

    // The re-read can change the CCD dimensions, so the ROI is set to the full sensor again. The
    // flag is cleared only once all three calls succeed; after a failure the next commit repeats
    // them.
    if (m_miscCtrlChanged) {
        if (const CameraStatus s = RereadConfiguration()) return s;
        if (const CameraStatus s = SetROIHeight(GetCCDHeight())) return s;
        if (const CameraStatus s = SetROIWidth(GetCCDWidth())) return s;
        m_miscCtrlChanged = false;
    }

    // TurnOffStreaming sets this flag when it stops a running stream, and the restart reuses the
    // saved callbacks. An error return anywhere above leaves the stream stopped with the flag
    // still set, so a later successful commit starts it again.
    if (m_restartStreaming) {
        if (const CameraStatus s = RestartStreaming()) return s;
        m_restartStreaming = false;
    }
    return kCamSuccess;
}

}  // namespace CV
