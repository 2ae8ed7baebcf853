// Orva_GetInfo: fixed facts of an open camera by info key, answered from the
// camera's getters and capability queries.
#include <array>
#include <cstdio>

#include "childdriver/api/api_checks.h"
#include "childdriver/api/api_params.h"
#include "childdriver/api/refcon.h"
#include "childdriver/fwcamera/setting_codes.h"
#include "childdriver/image/cv_ex_image.h"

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
// A value of the intensifier, which only cameras with one have.
InfoAnswer OfIntensifier(const CorvantaFWCamera& c, uint32_t value) {
    return c.IsIntensifierAvailable() ? Value(value) : Refused();
}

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

InfoAnswer CcdType(const CorvantaFWCamera& c) {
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

using InfoGetter = InfoAnswer (*)(CorvantaFWCamera&, const Orva_RefCon*);

// Indexed by key; keys without a getter are not served.
// clang-format off
constexpr std::array<InfoGetter, cvinfCount> kInfoKeys = {
    /* cvinfCameraType */       [](CorvantaFWCamera& c, const Orva_RefCon*) { return Value(c.GetModel()); },
    /* cvinfSerialNumber */     [](CorvantaFWCamera&, const Orva_RefCon*) { return Value(0); },  // a text
    /* cvinfHardwareVersion */  [](CorvantaFWCamera& c, const Orva_RefCon*) { return Value(c.GetHardwareVersion()); },
    /* cvinfFirmwareVersion */  [](CorvantaFWCamera& c, const Orva_RefCon*) { return Value(c.GetFirmwareVersion()); },
    /* cvinfCcd */              [](CorvantaFWCamera& c, const Orva_RefCon*) { return Value(c.GetCCDModel()); },
    /* cvinfBitDepth */         [](CorvantaFWCamera& c, const Orva_RefCon*) { return Value(c.GetMaxBitDepth()); },
    /* cvinfCooled */           [](CorvantaFWCamera& c, const Orva_RefCon*) { return Flag(c.IsCoolerAvailable()); },
    /* 7 */                     [](CorvantaFWCamera&, const Orva_RefCon*) { return Value(0); },
    /* cvinfImageWidth */       [](CorvantaFWCamera& c, const Orva_RefCon*) { return Value(c.GetROIWidth()); },
    /* cvinfImageHeight */      [](CorvantaFWCamera& c, const Orva_RefCon*) { return Value(c.GetROIHeight()); },
    /* cvinfImageSize */        &ImageSize,
    /* cvinfCcdType */          [](CorvantaFWCamera& c, const Orva_RefCon*) { return CcdType(c); },
    /* cvinfCcdWidth */         [](CorvantaFWCamera& c, const Orva_RefCon*) { return Value(c.GetCCDWidth()); },
    /* cvinfCcdHeight */        [](CorvantaFWCamera& c, const Orva_RefCon*) { return Value(c.GetCCDHeight()); },
    /* cvinfFirmwareBuild */    [](CorvantaFWCamera& c, const Orva_RefCon*) { return Value(c.GetFirmwareBuildNumber()); },
    // The identifier's lower 32 bits, as the camera list gives it.
    /* cvinfUniqueId */         [](CorvantaFWCamera& c, const Orva_RefCon*) { return Value(static_cast<uint32_t>(c.GetUniqueID())); },
    /* cvinfIsModelB */         [](CorvantaFWCamera&, const Orva_RefCon*) { return Value(1); },
    /* cvinfIntensifierModel */ [](CorvantaFWCamera& c, const Orva_RefCon*) {
        return OfIntensifier(c, c.GetIntensifierModel() & 0xFFFFu); },
    /* cvinfExposureRes */      [](CorvantaFWCamera& c, const Orva_RefCon*) { return Value(c.GetExposureResolution()); },
    // Written also when the camera has no trigger delay.
    /* cvinfTriggerDelayRes */  [](CorvantaFWCamera& c, const Orva_RefCon*) {
        return InfoAnswer{c.IsTriggerDelayAvialable() ? cverrSuccess : cverrNotSupported, true,
                          c.GetTriggerDelayResolution()}; },
    /* cvinfStreamVersion */    [](CorvantaFWCamera& c, const Orva_RefCon*) { return Value(c.GetStreamingVersion() & 0xFFFFu); },
    /* cvinfNormGainSigFigs */  [](CorvantaFWCamera& c, const Orva_RefCon*) {
        return Value(static_cast<uint16_t>(c.GetNormalizedGainSignificantFigures())); },
    /* cvinfNormGaindBRes */    [](CorvantaFWCamera& c, const Orva_RefCon*) {
        return Value(static_cast<uint16_t>(c.GetNormalizedGaindBResolution())); },
    /* cvinfNormITGainSigFigs */ [](CorvantaFWCamera& c, const Orva_RefCon*) {
        return OfIntensifier(c, static_cast<uint16_t>(c.GetNormalizedIntensifierGainSignificantFigures())); },
    /* cvinfNormITGaindBRes */  [](CorvantaFWCamera& c, const Orva_RefCon*) {
        return OfIntensifier(c, static_cast<uint16_t>(c.GetNormalizedIntensifierGaindBResolution())); },
    /* cvinfRegulatedCooling */ [](CorvantaFWCamera& c, const Orva_RefCon*) { return Flag(c.IsRegulatedCoolingAvailable()); },
    /* cvinfRegulatedCoolingLock */ [](CorvantaFWCamera& c, const Orva_RefCon*) {
        return Flag(c.GetRegulatedCoolingTemperatureLock()); },
    /* 27 */                    nullptr,
    /* 28 */                    nullptr,
    /* cvinfFanControl */       [](CorvantaFWCamera& c, const Orva_RefCon*) { return Flag(c.IsFanControlAvailable()); },
    /* cvinfHighSensitivityMode */ [](CorvantaFWCamera& c, const Orva_RefCon*) { return Flag(c.IsHighSensitivityModeAvailable()); },
    /* cvinfBlackoutMode */     [](CorvantaFWCamera& c, const Orva_RefCon*) { return Flag(c.IsBlackoutModeAvailable()); },
    /* cvinfPostProcessImageSize */ [](CorvantaFWCamera& c, const Orva_RefCon* r) {
        return Value(Orva_CalcImageSize(BayerFormat(r), c.GetROIWidth(), c.GetROIHeight())); },
    /* cvinfAsymmetricalBinning */ [](CorvantaFWCamera& c, const Orva_RefCon*) {
        return Flag(c.IsHorizontalBinningSupported() && c.IsVerticalBinningSupported()); },
    /* cvinfEMGain */           [](CorvantaFWCamera& c, const Orva_RefCon*) { return Flag(c.IsEMGainAvailable()); },
    /* 35 */                    nullptr,
    /* cvinfCloseDelay */       [](CorvantaFWCamera& c, const Orva_RefCon*) { return Flag(c.IsShutterCloseDelayAvailable()); },
    /* cvinfColorWheelSupported */ [](CorvantaFWCamera& c, const Orva_RefCon*) { return Flag(c.IsRGBFilterSupported()); },
    /* cvinfReserved2 */        [](CorvantaFWCamera& c, const Orva_RefCon*) { return Flag(c.IsDitherControlAvailable()); },
    /* cvinfReserved3 */        [](CorvantaFWCamera& c, const Orva_RefCon*) { return Flag(c.IsHighGainModeAvailable()); },
    /* cvinfReserved4 */        [](CorvantaFWCamera& c, const Orva_RefCon*) { return Flag(c.IsVClockControlAvailable()); },
};
// clang-format on

}  // namespace

ORVA_EXPORT Orva_Err Orva_GetInfo(Orva_Handle handle, Orva_Info key, uint32_t* value) {
    ApiTrace trace(__func__, InfoKey{key});
    std::shared_ptr<CvCamera> camera;
    const Orva_Err valueResult = value ? cverrSuccess : cverrInvalidParameterValue;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera, valueResult)) return trace.End(e);

    const InfoGetter getter = key < kInfoKeys.size() ? kInfoKeys[key] : nullptr;
    if (getter == nullptr) {
        // The notice goes to the console; the log gets only the failure line.
        std::printf("Orva_GetInfo not implemented for key %d\n", static_cast<int>(key));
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
