/*
 * Sends a settings record to the camera and keeps a copy of what was applied. ApplySettings first
 * has the record corrected, then runs two tables of setters with the colour wheel between them,
 * and the first setter that fails ends the run. Post-processing and tweak words follow, and a
 * commit is made if words that reach the camera changed or streaming stopped on the way. Finally
 * the speed, region and binning the camera really took are written back into the record, which
 * becomes the copy the next call compares with.
 */
#include "childdriver/api/settings_send.h"

#include <algorithm>
#include <mutex>

#include "childdriver/api/api_checks.h"
#include "childdriver/api/api_params.h"
#include "childdriver/api/post_processing.h"
#include "childdriver/api/settings_preflight.h"  // IsSixteenBitFormat, IsEightBitFormat
#include "childdriver/fwcamera/setting_codes.h"

namespace CV {
namespace {

using Step = CameraStatus (*)(CorvantaFWCamera&, Orva_Settings&);

// A step that has nothing to set.
constexpr CameraStatus kNothingToSet = kCamSuccess;

// Signed parameters are kept as raw 32-bit words in a block of their own, and the cast restores
// the sign: 0xFFFFFFF6 reads as -10.
std::int32_t Signed(const Orva_Settings& s, Orva_ParamS32 key) {
    return static_cast<std::int32_t>(s.data[Orva_SettingsSignedWord + key]);
}

// The region the camera took, into the record.
void ReadBackRegion(const CorvantaFWCamera& c, Orva_Settings& s) {
    s.data[cvprmRoiX] = c.GetROIX();
    s.data[cvprmRoiY] = c.GetROIY();
    s.data[cvprmRoiWidth] = c.GetROIWidth();
    s.data[cvprmRoiHeight] = c.GetROIHeight();
}

// Steps whose status decides nothing.
void ApplyUnchecked(CorvantaFWCamera& c, const Orva_Settings& s) {
    const std::uint32_t* w = s.data;
    // A format in neither list leaves the bit depth alone, just as a camera mode above 1 leaves
    // RTV mode alone.
    if (IsEightBitFormat(w[cvprmImageFormat])) c.SetBitDepth(8);
    if (IsSixteenBitFormat(w[cvprmImageFormat])) c.SetBitDepth(c.GetMaxBitDepth());
    if (w[cvprmCameraMode] <= 1) c.SetRTVMode(w[cvprmCameraMode] == 1);
}

// The setters up to the cooler, in the order the camera needs them.
constexpr Step kFirstSteps[] = {
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        return c.IsVerticalBinningSupported() ? c.SetVerticalBinning(s.data[cvprmVerticalBinning])
                                              : c.SetSymmetricalBinning(s.data[cvprmBinning]);
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        std::uint32_t* w = s.data;
        const CameraStatus status =
            c.SetROI(w[cvprmRoiX], w[cvprmRoiY], w[cvprmRoiWidth], w[cvprmRoiHeight]);
        // Read back before the status is returned, so the record shows the camera's region even
        // when SetROI fails and ends the run.
        ReadBackRegion(c, s);
        return status;
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        // A code without a frequency leaves the readout frequency as it is.
        float mhz = 0;
        return ReadoutSpeedMHz(s.data[cvprmReadoutSpeed], mhz) ? c.SetReadoutFrequency(mhz)
                                                               : kNothingToSet;
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        return c.SetTriggerMode(s.data[cvprmTriggerType]);
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        // A camera without a cooler skips this step, so a record that asks for cooling can still
        // be applied to it.
        return c.IsCoolerAvailable() ? c.SetCoolerStatus(s.data[cvprmCoolerActive] != 0)
                                     : kNothingToSet;
    },
};

// The colour wheel: start colour, and cycling for colour formats on a
// monochrome sensor, with the filter wheel packing that format. Statuses
// decide nothing.
void ApplyColourWheel(CorvantaFWCamera& c, Orva_RefCon& refCon, const Orva_Settings& s) {
    c.SetRGBFilterStartColour(s.data[cvprmColorWheel]);
    // On other sensors the start colour above is all that is set; cycling and the filter wheel's
    // format stay as they were.
    if (c.GetCCDImageFormat() != codes::kImageMonochrome) return;
    const std::uint32_t format = s.data[cvprmImageFormat];
    if (Orva_is3Color(format)) {
        c.SetRGBFilterActive(true);
        c.SetRGBFilterCycle(true);
        if (refCon.filterWheel) refCon.filterWheel->SetOutputFormat(format);
    } else {
        c.SetRGBFilterCycle(false);
    }
}

// These run after ApplyColourWheel because the red and blue exposure steps ask the camera whether
// it is cycling, which that function has just decided.
constexpr Step kLaterSteps[] = {
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        return c.SetDoubleShotMode(s.data[cvprmDoubleShotMode] != 0);
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        return c.SetNormalizedGaindB(Signed(s, cvprmS32NormalizedGaindB));
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        return c.SetNormalizedIntensifierGain(
            static_cast<std::uint32_t>(Word64(s, cvprm64NormIntensGain)));
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        return c.SetAbsoluteOffset(Signed(s, cvprmS32AbsoluteOffset));
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) { return c.SetExposure(Word64(s, cvprm64Exposure)); },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        // Without cycling the colour exposures follow the main one.
        const bool cycling = c.GetRGBFilterCycleMode();
        // With a main exposure of 5000 and a red one of 9000, the camera gets 9000 while cycling
        // and 5000 otherwise.
        return c.SetRGBFilterRedExposure(Word64(s, cycling ? cvprm64ExposureRed : cvprm64Exposure));
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        const bool cycling = c.GetRGBFilterCycleMode();
        return c.SetRGBFilterBlueExposure(
            Word64(s, cycling ? cvprm64ExposureBlue : cvprm64Exposure));
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) { return c.SetSyncBMode(s.data[cvprmSyncb]); },
    [](CorvantaFWCamera& c, Orva_Settings& s) { return c.SetFanSpeed(s.data[cvprmFan]); },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        return c.SetBlackoutMode(s.data[cvprmBlackoutMode] != 0);
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        return c.SetHighSensitivityMode(s.data[cvprmHighSensitivityMode] != 0);
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        return c.SetReadoutPort(s.data[cvprmReadoutPort]);
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        return c.SetRegulatedCoolingTemp(Signed(s, cvprmS32RegulatedCoolingTemp));
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        return c.SetShutterCloseDelay(s.data[cvprmCloseDelay]);
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) { return c.SetEMGain(s.data[cvprmEMGain]); },
    [](CorvantaFWCamera& c, Orva_Settings& s) { return c.SetDither(s.data[cvprmDitherMode] != 0); },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        return c.SetHighGainMode(s.data[cvprmHighGainMode] != 0);
    },
    [](CorvantaFWCamera& c, Orva_Settings& s) {
        return c.SetVClockPeriod(s.data[cvprmVClockPeriod]);
    },
};

// Stops at the first status that translates to an error. Nothing is rolled back, so the setters
// that ran before it keep their effect on the camera object.
template <std::size_t N>
Orva_Err RunSteps(const Step (&steps)[N], CorvantaFWCamera& c, Orva_Settings& s) {
    for (Step step : steps) {
        if (Orva_Err e = TranslateCameraStatus(step(c, s))) return e;
    }
    return cverrSuccess;
}

// The tweak register: bits 28..31 pick the register, bits 0..15 the value.
void ApplyTweak(CorvantaFWCamera& c, std::uint32_t word) {
    if (!c.IsTweekingRegisterSupported()) return;
    const std::uint32_t value = word & 0xFFFFu;
    // 0x10000005 picks register 1 with value 5 and so sets 5000, while 0x30000FFF picks register 3
    // and sets 4095. Bits 16 to 27 are ignored, and register numbers 0 and 9 to 15 do nothing, so
    // a zero word is harmless to send.
    switch (word >> 28) {
        case 1:
            c.SetSubCpAd(value * 1000);
            break;
        case 2:
            c.SetSubAd(value);
            break;
        case 3:
            c.SetResetVhAd(value);
            break;
        case 4:
            c.SetV1VmAd(value);
            break;
        case 5:
            c.SetV2VmAd(value);
            break;
        case 6:
            c.SetV3VmAd(value);
            break;
        case 7:
            c.SetV4VmAd(value);
            break;
        case 8:
            c.SetMiscCtrlAd(value);
            break;
        default:
            break;
    }
}

// True when a word that reaches the camera differs from the last record
// applied; the post-processing words 27 to 32 and the tweak word do not.
bool CameraWordsDiffer(const Orva_Settings& a, const Orva_Settings& b) {
    // Compares a half-open range, so the word named as end is left out. The last range below spans
    // the signed words through the 64-bit block, where each parameter takes two words.
    const auto differ = [&](std::uint32_t first, std::uint32_t end) {
        return !std::equal(a.data + first, a.data + end, b.data + first);
    };
    return differ(0, cvprmDoPostProcessing) || differ(cvprmFan, cvprmTweakRegister) ||
           differ(Orva_SettingsSignedWord, Orva_Settings64Word + 2 * cvprm64Count);
}

}  // namespace

Orva_Err ApplySettings(const char* function, Orva_Handle handle, CorvantaFWCamera& c,
                       Orva_RefCon& refCon, Orva_Settings& s) {
    // Taken before any setter runs, so that a stream which stops during the steps can be noticed
    // at the commit below.
    const bool wasStreaming = c.IsCameraStreaming();
    Orva_Settings previous;
    {
        // The inner scope releases the queue lock before the camera work starts; the comparison
        // later uses this private copy.
        orva::sys::CheckedLock queue(refCon.queueLock);
        previous = refCon.lastSettings;
    }
    Orva_PreflightSettings(handle, &s);  // its result is not examined
    ApplyUnchecked(c, s);
    // An error here or in the later steps returns before the commit and before lastSettings is
    // replaced, so the next call still compares with the last record that went through completely.
    if (Orva_Err e = RunSteps(kFirstSteps, c, s)) return e;
    ApplyColourWheel(c, refCon, s);
    if (Orva_Err e = RunSteps(kLaterSteps, c, s)) return e;

    std::uint32_t* w = s.data;
    ApplyPostProcessingWords(refCon, s);
    ApplyTweak(c, w[cvprmTweakRegister]);
    // This must come before the read-back of speed and binning below, so that those words are
    // compared as requested. A record that differs just in its tweak word has had ApplyTweak run
    // but causes no commit here.
    if (CameraWordsDiffer(s, previous) || (wasStreaming && !c.IsCameraStreaming())) {
        c.UpdateSettingsOnCamera();
    }
    std::uint32_t code = 0;
    // A frequency that has no code leaves the speed word as the record had it.
    if (ReadoutSpeedCode(c.GetReadoutFrequency(), code)) w[cvprmReadoutSpeed] = code;
    ReadBackRegion(c, s);
    w[cvprmBinning] = c.GetSymmetricalBinningMode();
    w[cvprmVerticalBinning] = c.GetVerticalBinningMode();
    w[cvprmHorizontalBinning] = c.GetHorizontalBinningMode();
    OrvaDebugOutputChangedSettings(function, &previous, &s);
    orva::sys::CheckedLock queue(refCon.queueLock);
    // Stored after the read-back, so the copy holds the values the camera took, not merely those
    // asked for.
    refCon.lastSettings = s;
    return cverrSuccess;
}

}  // namespace CV
