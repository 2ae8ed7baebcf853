// Orva_GetInfo: fixed facts of an open camera by info key, answered from the
// camera's getters and capability queries.
#include <array>

#include "childdriver/api/api_checks.h"
#include "childdriver/api/api_params.h"
#include "childdriver/api/refcon.h"
#include "childdriver/fwcamera/setting_codes.h"
#include "childdriver/image/cv_ex_image.h"
#include "platform/debug_output/debug_output.h"

using namespace CV;

namespace {

// What one key answers: the call's result and, when written, the value.
struct InfoAnswer {
    Orva_Err result = cverrSuccess;
    bool written = true;
    uint32_t value = 0;
};

InfoAnswer Value(uint32_t value) { return {cverrSuccess, true, value}; }
InfoAnswer Flag(bool on) { return Value(on ? 1 : 0); }
// Refused with the output left as the caller had it.
InfoAnswer Refused() { return {cverrNotSupported, false, 0}; }

// Output formats the per-open filters are built with; they stand in while a
// record has no such filter yet.
constexpr uint32_t kFilterWheelFormat = cvfmtRgbPlane8;
constexpr uint32_t kBayerFormat = cvfmtRgb24;
// cvinfCcdType of a camera whose image format is neither monochrome, Bayer
// nor filter wheel.
constexpr uint32_t kCcdTypeUnknown = 2;

uint32_t FilterWheelFormat(const Orva_RefCon* refCon) {
    return refCon && refCon->filterWheel ? refCon->filterWheel->GetOutputFormat()
                                         : kFilterWheelFormat;
}

uint32_t BayerFormat(const Orva_RefCon* refCon) {
    return refCon && refCon->bayer ? refCon->bayer->GetOutputFormat() : kBayerFormat;
}

// Bytes of the frames the camera delivers: filter-wheel frames in the wheel
// filter's output format, any other frame in whole bytes of its bit depth.
InfoAnswer ImageSize(CorvantaFWCamera& c, const Orva_RefCon* refCon) {
    const uint32_t bytesPerPixel = c.GetRGBFilterCycleMode()
                                       ? CvExImage::ImageFormatByteSize(FilterWheelFormat(refCon))
                                       : (c.GetBitDepth() + 7) / 8;
    return Value(bytesPerPixel * c.GetImageWidth() * c.GetImageHeight());
}

using InfoGetter = InfoAnswer (*)(CorvantaFWCamera&, const Orva_RefCon*);

// Table entries built from one camera getter or capability query.
template <auto Getter>
InfoAnswer ValueOf(CorvantaFWCamera& c, const Orva_RefCon*) {
    return Value(static_cast<uint32_t>((c.*Getter)()));
}
// A 16-bit value, widened.
template <auto Getter>
InfoAnswer Value16Of(CorvantaFWCamera& c, const Orva_RefCon*) {
    return Value(static_cast<uint16_t>((c.*Getter)()));
}
template <auto Query>
InfoAnswer FlagOf(CorvantaFWCamera& c, const Orva_RefCon*) {
    return Flag((c.*Query)());
}
template <auto Getter>
InfoAnswer IntensifierValueOf(CorvantaFWCamera& c, const Orva_RefCon*) {
    return c.IsIntensifierAvailable() ? Value(static_cast<uint16_t>((c.*Getter)())) : Refused();
}
template <uint32_t Fixed>
InfoAnswer FixedValue(CorvantaFWCamera&, const Orva_RefCon*) {
    return Value(Fixed);
}

InfoAnswer CcdType(CorvantaFWCamera& c, const Orva_RefCon*) {
    switch (c.GetImageFormat()) {
        case codes::kImageMonochrome:
        case codes::kImageColourWheel:
            return Value(0);
        case codes::kImageBayer:
            return Value(1);
        default:
            return Value(kCcdTypeUnknown);
    }
}

// Written also when the camera has no trigger delay.
InfoAnswer TriggerDelayResolution(CorvantaFWCamera& c, const Orva_RefCon*) {
    return {c.IsTriggerDelayAvialable() ? cverrSuccess : cverrNotSupported, true,
            c.GetTriggerDelayResolution()};
}

// Post-processed frames: the Bayer filter's output format over the region.
InfoAnswer PostProcessImageSize(CorvantaFWCamera& c, const Orva_RefCon* refCon) {
    return Value(Orva_CalcImageSize(BayerFormat(refCon), c.GetROIWidth(), c.GetROIHeight()));
}

InfoAnswer AsymmetricalBinning(CorvantaFWCamera& c, const Orva_RefCon*) {
    return Flag(c.IsHorizontalBinningSupported() && c.IsVerticalBinningSupported());
}

using Cam = CorvantaFWCamera;

// Indexed by key; keys without a getter are not served.
constexpr std::array<InfoGetter, cvinfCount> kInfoKeys = {
    &ValueOf<&Cam::GetModel>,                        // cvinfCameraType
    &FixedValue<0>,                                  // cvinfSerialNumber: a text of its own
    &ValueOf<&Cam::GetHardwareVersion>,              // cvinfHardwareVersion
    &ValueOf<&Cam::GetFirmwareVersion>,              // cvinfFirmwareVersion
    &ValueOf<&Cam::GetCCDModel>,                     // cvinfCcd
    &ValueOf<&Cam::GetMaxBitDepth>,                  // cvinfBitDepth
    &FlagOf<&Cam::IsCoolerAvailable>,                // cvinfCooled
    &FixedValue<0>,                                  // 7
    &ValueOf<&Cam::GetROIWidth>,                     // cvinfImageWidth
    &ValueOf<&Cam::GetROIHeight>,                    // cvinfImageHeight
    &ImageSize,                                      // cvinfImageSize
    &CcdType,                                        // cvinfCcdType
    &ValueOf<&Cam::GetCCDWidth>,                     // cvinfCcdWidth
    &ValueOf<&Cam::GetCCDHeight>,                    // cvinfCcdHeight
    &ValueOf<&Cam::GetFirmwareBuildNumber>,          // cvinfFirmwareBuild
    &ValueOf<&Cam::GetUniqueID>,                     // cvinfUniqueId: the lower 32 bits, as listed
    &FixedValue<1>,                                  // cvinfIsModelB
    &IntensifierValueOf<&Cam::GetIntensifierModel>,  // cvinfIntensifierModel
    &ValueOf<&Cam::GetExposureResolution>,           // cvinfExposureRes
    &TriggerDelayResolution,                         // cvinfTriggerDelayRes
    &Value16Of<&Cam::GetStreamingVersion>,           // cvinfStreamVersion
    &Value16Of<&Cam::GetNormalizedGainSignificantFigures>,  // cvinfNormGainSigFigs
    &Value16Of<&Cam::GetNormalizedGaindBResolution>,        // cvinfNormGaindBRes
    &IntensifierValueOf<
        &Cam::GetNormalizedIntensifierGainSignificantFigures>,            // cvinfNormITGainSigFigs
    &IntensifierValueOf<&Cam::GetNormalizedIntensifierGaindBResolution>,  // cvinfNormITGaindBRes
    &FlagOf<&Cam::IsRegulatedCoolingAvailable>,                           // cvinfRegulatedCooling
    &FlagOf<&Cam::GetRegulatedCoolingTemperatureLock>,  // cvinfRegulatedCoolingLock
    nullptr,                                            // 27
    nullptr,                                            // 28
    &FlagOf<&Cam::IsFanControlAvailable>,               // cvinfFanControl
    &FlagOf<&Cam::IsHighSensitivityModeAvailable>,      // cvinfHighSensitivityMode
    &FlagOf<&Cam::IsBlackoutModeAvailable>,             // cvinfBlackoutMode
    &PostProcessImageSize,                              // cvinfPostProcessImageSize
    &AsymmetricalBinning,                               // cvinfAsymmetricalBinning
    &FlagOf<&Cam::IsEMGainAvailable>,                   // cvinfEMGain
    nullptr,                                            // 35
    &FlagOf<&Cam::IsShutterCloseDelayAvailable>,        // cvinfCloseDelay
    &FlagOf<&Cam::IsRGBFilterSupported>,                // cvinfColorWheelSupported
    &FlagOf<&Cam::IsDitherControlAvailable>,            // cvinfReserved2
    &FlagOf<&Cam::IsHighGainModeAvailable>,             // cvinfReserved3
    &FlagOf<&Cam::IsVClockControlAvailable>,            // cvinfReserved4
};

}  // namespace

ORVA_EXPORT Orva_Err Orva_GetInfo(Orva_Handle handle, Orva_Info key, uint32_t* value) {
    ApiTrace trace(__func__, InfoKey{key});
    std::shared_ptr<CvCamera> camera;
    const Orva_Err valueResult = value ? cverrSuccess : cverrInvalidParameterValue;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera, valueResult)) return trace.End(e);

    const InfoGetter getter = key < kInfoKeys.size() ? kInfoKeys[key] : nullptr;
    if (getter == nullptr) {
        // The notice goes to the debugger output; the log gets only the
        // failure line.
        orva::dbgout::WriteFormatted("Orva_GetInfo not implemented for key %d",
                                     static_cast<int>(key));
        *value = 0;
        return trace.End(cverrNotSupported);
    }
    // Only FireWire cameras have the facts the keys ask for.
    CorvantaFWCamera* fw = FwCameraOf(camera);
    if (fw == nullptr) return trace.End(cverrNotSupported);

    const InfoAnswer answer = getter(*fw, RefConOf(*camera));
    if (answer.written) *value = answer.value;
    if (answer.result == cverrSuccess) OrvaDebugOutputGetInfo(key, answer.value);
    return trace.End(answer.result);
}
