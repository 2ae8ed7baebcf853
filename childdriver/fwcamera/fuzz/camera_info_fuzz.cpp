// Fuzz target: the camera's reading of its register picture (root directory,
// configuration, status and the other blocks' versions) through a simulated
// camera whose blocks the input overwrites. The camera is listed as the
// driver lists it (built by the model factory, opened, read, set up and
// closed), then every answer drawn from what it read is asked for.
#include <cstdint>
#include <vector>

#include "childdriver/fwcamera/camera_factory.h"
#include "childdriver/fwcamera/fuzz/camera_info_fuzz.h"
#include "childdriver/fwcamera/tests/sim_camera_transport.h"
#include "common/testing/fuzz_input.h"
#include "sim/orvacam/model_presets.h"

namespace {

using CV::CorvantaFWCamera;
namespace cam = orva::sim::orvacam;

// Holds a computed value as used, so an optimizing build can't drop the getter or conversion calls
// whose results are otherwise thrown away.
template <typename T>
void Keep(const T& value) {
    // The empty assembly adds no instruction. It takes the address of the value and declares a
    // memory clobber, so the compiler must have the finished value in memory at this point.
    asm volatile("" : : "r"(&value) : "memory");
}

// Every answer the API's information and parameter calls draw from the picture.
void AskEverything(CorvantaFWCamera& c) {
    Keep(c.GetModel());
    Keep(c.GetUniqueID());
    Keep(c.ReturnMasqueradedModel());
    Keep(*c.GetCameraModelString());
    Keep(*c.GetSerialNumberString());
    Keep(*c.GetCCDModelString());
    // The sum has no meaning of its own; adding the answers lets one Keep hold them all.
    Keep(c.GetFirmwareVersion() + c.GetFirmwareBuildNumber() + c.GetHardwareVersion() +
         c.GetHardwareProfile() + c.GetIntensifierModel() + c.GetStreamingVersion());
    Keep(c.GetCCDImageFormat() + c.GetPixelSize() + c.GetFullWellCapacity() + c.GetMaxBitDepth() +
         c.GetAnalogBoardType());
    // The contents are not looked at afterwards; what counts is that each call builds its list
    // from the overwritten picture.
    std::vector<std::uint32_t> modes;
    c.GetSymmetricalBinningModes(modes);
    c.GetHorizontalBinningModes(modes);
    c.GetVerticalBinningModes(modes);
    c.GetTriggerModes(modes);
    c.GetSyncBModes(modes);
    // Binning 0 to 9 is asked for whether or not the lists above report it, so the size lookups
    // also meet modes the camera doesn't offer.
    for (std::uint32_t binning = 0; binning <= 9; ++binning) {
        Keep(c.GetMaxCCDWidthForBinningMode(binning) + c.GetMaxCCDHeightForBinningMode(binning));
    }
    std::vector<float> frequencies;
    c.GetReadoutFrequencyModes(frequencies);
    Keep(c.GetReadoutFrequencyMin() + c.GetReadoutFrequencyMax() + c.GetReadoutFrequency());
    Keep(c.GetMinExposure() + c.GetMaxExposure() + c.GetExposureResolution());
    Keep(c.GetGainDefault() + c.GetGainMin() + c.GetGainMax() + c.GetOffsetMin() +
         c.GetOffsetMax() + c.GetGain() + c.GetNormalizedGain());
    Keep(c.GetNormalizedGainMin() + c.GetNormalizedGainMax() + c.GetNormalizedGaindBDR());
    Keep(c.GetNormalizedGaindB() + c.GetNormalizedGaindBMin() + c.GetNormalizedGaindBMax() +
         c.GetAbsoluteOffset() + c.GetAbsoluteOffsetMin() + c.GetAbsoluteOffsetMax());
    // The same number serves as gain code, normalized gain and offset. On ratio boards (type 3 and
    // up) 0 must be caught before the logarithm, and 1 divided by a default of, say, 200 gives
    // ratio 0, which is caught too. 0xFFFFFFFF makes the 32-bit products wrap.
    for (std::uint32_t code : {0u, 1u, c.GetGainMin(), c.GetGainMax(), 0xFFFFFFFFu}) {
        Keep(c.ConvertGainToNormGain(code) + c.ConvertGainToNormGaindB(code) +
             c.ConvertNormGainToGain(code) + c.ConvertNormGainToNormGaindB(code) +
             c.ConvertOffsetToAbsoluteOffset(code));
    }
    // Normalized dB counts in millionths, so -1 is just below 0 dB. The two extremes also go
    // through the absolute offset conversion, which adds unsigned: INT32_MAX with a default offset
    // of 1 gives 0x80000000.
    for (std::int32_t dB :
         {0, -1, c.GetNormalizedGaindBMin(), c.GetNormalizedGaindBMax(), INT32_MAX, INT32_MIN}) {
        Keep(c.ConvertNormGaindBToGain(dB) + c.ConvertNormGaindBToNormGain(dB) +
             c.RoundNormGaindB(dB) + c.ConvertAbsoluteOffsetToOffset(dB));
    }
    Keep(c.GetTriggerDelayMin() + c.GetTriggerDelayMax() + c.GetTriggerDelayResolution());
    Keep(c.GetEMGainDefaultWithFlip() + c.GetEMGainDefault() + c.GetEMGainMin() + c.GetEMGainMax());
    Keep(c.GetMinRegulatedCoolingTemp() + c.GetMaxRegulatedCoolingTemp());
    Keep(c.GetVClockPeriodDefault() + c.GetVClockPeriodMin() + c.GetVClockPeriodMax() +
         c.GetVClockFrequencyResolution() + c.GetShutterCloseDelayDefault() +
         c.GetShutterCloseDelayMax() + c.GetChan1CalibrationGainDefault());
    Keep(c.GetSubCpDefAd() + c.GetResetVhDefAd() + c.GetV1VmDefAd() + c.GetV2VmDefAd() +
         c.GetV3VmDefAd() + c.GetV4VmDefAd() + c.GetMiscCtrlDefAd() + c.GetSubDefAd());
    // Plus evaluates every operand, where a logical or would stop at the first true answer.
    Keep(c.IsCoolerAvailable() + c.IsRegulatedCoolingAvailable() + c.IsFanControlAvailable() +
         c.IsHighSensitivityModeAvailable() + c.IsBlackoutModeAvailable() +
         c.IsShutterCloseDelayAvailable() + c.IsEMGainAvailable() + c.IsDitherControlAvailable() +
         c.IsHighGainModeAvailable() + c.IsVClockControlAvailable() + c.IsDualChannelSupported() +
         c.IsDoubleShotSupported() + c.IsTweekingRegisterSupported() + c.IsRGBFilterSupported() +
         c.IsInterlaced());
    Keep(c.GetImageWidth() + c.GetImageHeight() + c.GetImageSize() + c.GetImageFormat() +
         c.GetBitDepth() + c.GetROIWidth() + c.GetROIHeight());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orva::testing::FuzzInput in(data, size);
    const auto presets = cam::ModelPresets();
    // The remainder turns any byte into a valid index: with 5 presets, 7 picks number 2. The
    // description is a copy, so the layout change below leaves the preset as it was.
    cam::CameraDescription description = presets[in.U8() % presets.size()].description;
    if (in.Bool()) description.layout = cam::Layout::Alternative;

    // Declared before the scope object and the camera list, so it is destroyed after both and the
    // pointer handed over stays valid throughout.
    CV::testing::SimCameraTransport transport;
    hal::ScopedTransport scoped(HAL_TRANSPORT_FIREAPI, &transport);
    cam::Camera& camera = transport.Add(description).camera;
    // An input of only the two leading bytes skips the loop and leaves the preset camera
    // unchanged.
    while (!in.Empty()) {
        const auto block = static_cast<cam::Block>(in.U8() % cam::kBlockCount);
        const std::uint32_t first = in.U16();
        const std::vector<std::uint8_t> bytes = in.Run(CV::fuzz::kMaxOverwriteBytes);
        // Division drops a tail of one to three bytes: 10 bytes make 2 quadlets, and fewer than 4
        // make an empty overwrite.
        std::vector<std::uint32_t> quadlets(bytes.size() / 4);
        for (std::size_t i = 0; i < quadlets.size(); ++i) {
            // Bytes 01 02 03 04 become 0x04030201, the order the seed writer uses. The top byte is
            // widened first because, as a promoted int, 0x80 or more shifted by 24 would run into
            // the sign bit.
            quadlets[i] = bytes[4 * i] | (bytes[4 * i + 1] << 8) | (bytes[4 * i + 2] << 16) |
                          (std::uint32_t{bytes[4 * i + 3]} << 24);
        }
        camera.OverwriteBlock(block, first, quadlets);
    }

    // Listing comes after the overwrites because it reads the registers.
    CV::CameraList list;
    CV::ListFireWireCameras(list, CV::DefaultModelTable());
    // The cast is unchecked, so the list must hold only CorvantaFWCamera objects; an empty list
    // simply asks nothing.
    for (const auto& listed : list) AskEverything(static_cast<CorvantaFWCamera&>(*listed));
    return 0;
}
