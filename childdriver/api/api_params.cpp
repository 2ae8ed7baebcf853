// Reading and writing single parameters of a settings record by key, and
// each parameter's limits from the record's camera.
#include <array>
#include <string_view>
#include <vector>

#include "childdriver/api/api_params.h"

using namespace CV;

namespace {

// The checks of the parameter calls, named by letter and run in the order a
// call lists them:
//   L driver loaded [8], R record given [2], O out pointer given [2],
//   M marker [3], K key below the flavour's count [1], C the record's
//   camera open [3], S the key's support test does not answer 1 [1].
struct ParamCall {
    // May be null until check R has passed; M, C and S use it, so R stands before them in each
    // order string.
    Orva_Settings* settings;
    // Only whether the pointer was given is kept, because its type differs between the flavours.
    bool outGiven;
    KeyFlavour flavour;
    std::uint32_t key;
};

std::uint32_t KeyCount(KeyFlavour flavour) {
    switch (flavour) {
        case KeyFlavour::Param32:
            return cvprmParam32Count;
        case KeyFlavour::ParamS32:
            return cvprmS32Count;
        case KeyFlavour::Param64:
            return cvprm64Count;
    }
    // A flavour outside the three has no keys: check K then refuses every key, as none is below 0.
    return 0;
}

Orva_Err Support(const ParamCall& call) {
    // Reads the record directly, so R must have passed before S runs.
    const Orva_Handle handle = call.settings->data[Orva_SettingsHandleWord];
    switch (call.flavour) {
        case KeyFlavour::Param32:
            return Orva_IsParamSupported(handle, call.key);
        case KeyFlavour::ParamS32:
            return Orva_IsParamS32Supported(handle, call.key);
        case KeyFlavour::Param64:
            return Orva_IsParam64Supported(handle, call.key);
    }
    return cverrNotSupported;
}

Orva_Err RunCheck(char check, const ParamCall& call, std::shared_ptr<CvCamera>& camera) {
    switch (check) {
        case 'L':
            return CheckLoaded();
        case 'R':
            return call.settings ? cverrSuccess : cverrInvalidParameterValue;
        case 'O':
            return call.outGiven ? cverrSuccess : cverrInvalidParameterValue;
        case 'M':
            return HasMarker(call.settings) ? cverrSuccess : cverrBadSettingsStructure;
        case 'K':
            return call.key < KeyCount(call.flavour) ? cverrSuccess : cverrNotSupported;
        case 'C':
            // The only check that fills camera. RunChecks needs it afterwards, so each order
            // string has to contain C.
            camera = CameraOfSettings(*call.settings);
            return camera && camera->IsCameraOpen() ? cverrSuccess : cverrBadSettingsStructure;
        // Only the answer 1 refuses; the test's failure codes let the call go on.
        case 'S':
            return Support(call) == cverrNotSupported ? cverrNotSupported : cverrSuccess;
    }
    // Reached by a letter without a case, so a mistyped order string makes its calls fail and does
    // not skip a check.
    return cverrDriverFault;
}

// The record's camera once a call's checks have passed.
struct Checked {
    // Shared ownership keeps the camera object alive for as long as the Checked exists, even if it
    // is released elsewhere during the call.
    std::shared_ptr<CvCamera> owner;
    // A raw pointer obtained from owner, without ownership; do not keep it beyond the Checked it
    // belongs to.
    CorvantaFWCamera* fw = nullptr;
};

// Runs the checks in order; on success the record's FireWire camera is
// known. A camera of any other kind has no parameters.
Orva_Err RunChecks(std::string_view order, const ParamCall& call, Checked& checked) {
    // The first failing check decides the answer, so the order of the letters is part of what
    // callers see.
    for (char check : order) {
        if (Orva_Err e = RunCheck(check, call, checked.owner)) return e;
    }
    checked.fw = FwCameraOf(checked.owner);
    return checked.fw ? cverrSuccess : cverrNotSupported;
}

// No O, because a set call has no out pointer. K comes before C, so an out-of-range key on a
// closed camera answers cverrNotSupported, where the get calls answer cverrBadSettingsStructure.
constexpr std::string_view kSetOrder = "LRMKCS";
// K is still needed after S: S lets every failure but cverrNotSupported through, and GetValue goes
// on to index the record with the key.
constexpr std::string_view kGetOrder = "LROMCSK";
// Differs from kGetOrder only in testing the bound before the support test; a key that fails
// either one gets cverrNotSupported.
constexpr std::string_view kGetS32Order = "LROMCKS";
// No K here: Limit does not index the record with the key, and a key unknown to CameraLimits ends
// in cverrNotSupported.
constexpr std::string_view kLimitOrder = "LROMCS";
constexpr std::string_view kWideLimitOrder = "LROMCSK";

// The 64-bit exposure key of a 32-bit exposure key, or cvprm64Count.
Orva_Param64 ExposureKey64(Orva_Param key) {
    switch (key) {
        case cvprmExposure:
            return cvprm64Exposure;
        case cvprmExposureRed:
            return cvprm64ExposureRed;
        case cvprmExposureBlue:
            return cvprm64ExposureBlue;
        default:
            // Not a usable key. SetValue and GetValue call this only from their exposure cases, so
            // the value does not reach the record access.
            return cvprm64Count;
    }
}

// Both limits are themselves allowed. The comparison is in the unit of the 64-bit keys, so a
// 32-bit exposure has to be converted before it comes here.
Orva_Err ExposureAllowed(const CorvantaFWCamera& c, std::uint64_t ns) {
    return ns < c.GetMinExposure() || ns > c.GetMaxExposure() ? cverrInvalidParameterValue
                                                              : cverrSuccess;
}

bool Listed(const std::vector<std::uint32_t>& list, std::uint32_t value) {
    for (std::uint32_t v : list) {
        if (v == value) return true;
    }
    return false;
}

// Sets the word when value is in list; else answers refusal.
Orva_Err SetIfListed(Orva_Settings& s, Orva_Param key, std::uint32_t value,
                     const std::vector<std::uint32_t>& list, Orva_Err refusal) {
    // On refusal the record keeps its old word. An empty list refuses every value.
    if (!Listed(list, value)) return refusal;
    s.data[key] = value;
    return cverrSuccess;
}

// Expects the checks of Orva_SetParam to have passed, above all K, since the key is used as an
// index into the record. Cases that return through another setter leave the word at data[key]
// alone.
Orva_Err SetValue(Orva_Settings* settings, const CorvantaFWCamera& c, Orva_Param key,
                  std::uint32_t value) {
    std::vector<std::uint32_t> list;
    switch (key) {
        case cvprmGain:
            // Gain has no value of its own in the record: it is converted and kept in the signed
            // gain word, and GetValue converts it back. Setting cvprmNormalizedGain therefore
            // replaces what was set through cvprmGain, and the reverse.
            return Orva_SetParamS32(settings, cvprmS32NormalizedGaindB,
                                    c.ConvertGainToNormGaindB(value));
        case cvprmOffset:
            // Kept as the signed absolute offset, the word from which GetValue derives this key
            // again.
            return Orva_SetParamS32(settings, cvprmS32AbsoluteOffset,
                                    c.ConvertOffsetToAbsoluteOffset(value));
        case cvprmNormalizedGain:
            return Orva_SetParamS32(settings, cvprmS32NormalizedGaindB,
                                    c.ConvertNormGainToNormGaindB(value));
        case cvprmExposure:
        case cvprmExposureRed:
        case cvprmExposureBlue: {
            // Stored even when out of range; the answer says so.
            const std::uint64_t ns = MicrosToNanos(value);
            settings->data[key] = value;
            // This is the word that counts when the exposure is read back, since GetValue ignores
            // the 32-bit one. Both are written so that they describe the same time.
            SetWord64(*settings, ExposureKey64(key), ns);
            return ExposureAllowed(c, ns);
        }
        case cvprmBinning:
            // The three binning keys ask the camera directly and refuse an unlisted value with
            // cverrNotSupported; trigger type and image format use cverrInvalidParameterValue for
            // the same case.
            c.GetSymmetricalBinningModes(list);
            return SetIfListed(*settings, key, value, list, cverrNotSupported);
        case cvprmHorizontalBinning:
            c.GetHorizontalBinningModes(list);
            return SetIfListed(*settings, key, value, list, cverrNotSupported);
        case cvprmVerticalBinning:
            c.GetVerticalBinningModes(list);
            return SetIfListed(*settings, key, value, list, cverrNotSupported);
        case cvprmTriggerType:
            c.GetTriggerModes(list);
            return SetIfListed(*settings, key, value, list, cverrInvalidParameterValue);
        case cvprmImageFormat: {
            // Room for 20 is enough, as AppendFormats yields at most 11 entries; a longer list
            // would make the call below fail.
            std::array<std::uint32_t, 20> table{};
            std::int32_t size = static_cast<std::int32_t>(table.size());
            // If the table cannot be read, list stays empty and the next step refuses the value
            // with cverrInvalidParameterValue, whatever the cause was.
            if (Orva_GetParamSparseTable(settings, key, table.data(), &size) == cverrSuccess) {
                list.assign(table.begin(), table.begin() + size);
            }
            return SetIfListed(*settings, key, value, list, cverrInvalidParameterValue);
        }
        case cvprmColorWheel:
        case cvprmIntensifierGain:
        case cvprmNormIntensGaindB:
        case cvprmDoPostProcessing:
        case cvprmPostProcessGainRed:
        case cvprmPostProcessGainGreen:
        case cvprmPostProcessGainBlue:
        case cvprmPostProcessBayerAlgorithm:
        case cvprmTweakRegister:
            // These keys are stored as given; neither their list nor their limits are consulted,
            // so success says nothing about the range.
            settings->data[key] = value;
            return cverrSuccess;
        default: {
            Orva_Err result = cverrNotSupported;
            // The list goes first, so a key in both sets, such as the fan, is held to its list. A
            // key in neither set keeps cverrNotSupported and the record stays unchanged.
            if (Orva_IsSparseTable(settings, key) == cverrSuccess) {
                result = CheckSparseTableEntry(settings, key, value);
            } else if (Orva_IsRangeTable(settings, key) == cverrSuccess) {
                // On a sensor 1000 pixels wide, cvprmRoiX has the limits 0 and 999, so 999 is
                // stored and 1000 is refused.
                result = CheckRangeTableEntry(settings, key, value);
            }
            if (result == cverrSuccess) settings->data[key] = value;
            return result;
        }
    }
}

Orva_Err GetValue(Orva_Settings* settings, const CorvantaFWCamera& c, Orva_Param key,
                  std::uint32_t& value) {
    // Signed key k lives k words after Orva_SettingsSignedWord, so this is the first signed word.
    // It is read as stored, without the rounding that Orva_GetParamS32 applies to the gain.
    const std::int32_t gaindB = static_cast<std::int32_t>(settings->data[Orva_SettingsSignedWord]);
    switch (key) {
        case cvprmGain:
            value = c.ConvertNormGaindBToGain(gaindB);
            return cverrSuccess;
        case cvprmOffset: {
            std::int32_t absolute = 0;
            // Goes through the exported call and so repeats its checks; any failure there is
            // reported as cverrNotSupported.
            if (Orva_GetParamS32(settings, cvprmS32AbsoluteOffset, &absolute) != cverrSuccess) {
                return cverrNotSupported;
            }
            value = c.ConvertAbsoluteOffsetToOffset(absolute);
            return cverrSuccess;
        }
        case cvprmExposure:
        case cvprmExposureRed:
        case cvprmExposureBlue:
            // Derived from the 64-bit word, because Orva_SetParam64 updates that one alone and the
            // 32-bit word may be out of date.
            value = NanosToMicros(Word64(*settings, ExposureKey64(key)));
            return cverrSuccess;
        case cvprmNormalizedGain:
            value = c.ConvertNormGaindBToNormGain(gaindB);
            return cverrSuccess;
        case cvprmTweakRegister:
            // SetValue stores this key, but it cannot be read back through Orva_GetParam.
            return cverrNotSupported;
        default:
            value = settings->data[key];
            return cverrSuccess;
    }
}

// Both ends belong to the allowed range, which is how CheckRangeTableEntry compares them.
struct Limits {
    std::uint32_t min;
    std::uint32_t max;
};

// The limits of a key that has them from the camera; false for any other key.
bool CameraLimits(const CorvantaFWCamera& c, Orva_Param key, Limits& out) {
    switch (key) {
        case cvprmGain:
            out = {c.GetGainMin(), c.GetGainMax()};
            return true;
        case cvprmOffset:
            out = {c.GetOffsetMin(), c.GetOffsetMax()};
            return true;
        case cvprmExposure:
        case cvprmExposureRed:
        case cvprmExposureBlue:
            // The camera's limits are in the unit of the 64-bit keys and are converted to that of
            // the 32-bit key; all three exposures share them.
            out = {NanosToMicros(c.GetMinExposure()), NanosToMicros(c.GetMaxExposure())};
            return true;
        case cvprmReadoutSpeed: {
            std::vector<float> modes;
            c.GetReadoutFrequencyModes(modes);
            std::uint32_t code = 0;
            // A first frequency without a code has no maximum to report.
            if (modes.empty() || !ReadoutSpeedCode(modes.front(), code)) return false;
            // The maximum is a code, not a frequency: if the first mode is 2.5 MHz the limits are
            // 0 and 3.
            out = {0, code};
            return true;
        }
        case cvprmColorWheel:
            out = {0, 3};
            return true;
        case cvprmCoolerActive:
            out = {0, 1};
            return true;
        case cvprmRoiX:
            // Positions count from 0 and sizes from 1: a width of 1000 gives 0 to 999 here and 1
            // to 1000 for cvprmRoiWidth.
            out = {0, c.GetCCDWidth() - 1};
            return true;
        case cvprmRoiY:
            out = {0, c.GetCCDHeight() - 1};
            return true;
        case cvprmRoiWidth:
            out = {1, c.GetCCDWidth()};
            return true;
        case cvprmRoiHeight:
            out = {1, c.GetCCDHeight()};
            return true;
        case cvprmShutterState:
            out = {0, 3};
            return true;
        case cvprmDoubleShotMode:
            out = {0, 1};
            return true;
        case cvprmSyncb: {
            std::vector<std::uint32_t> modes;
            c.GetSyncBModes(modes);
            // front() and back() are undefined on an empty vector, so this test must come before
            // them.
            if (modes.empty()) return false;
            // Takes the ends of the list as limits, which holds as long as the camera lists its
            // modes in ascending order.
            out = {modes.front(), modes.back()};
            return true;
        }
        case cvprmIntensifierGain:
        case cvprmNormIntensGaindB:
            out = {c.GetIntensifierGainMin(), c.GetIntensifierGainMax()};
            return true;
        case cvprmTriggerDelay:
            out = {c.GetTriggerDelayMin(), c.GetTriggerDelayMax()};
            return true;
        case cvprmNormalizedGain:
            // The record's unit is a millionth of the camera's, and the cast drops any remaining
            // fraction: 1.5 becomes 1500000.
            out = {static_cast<std::uint32_t>(c.GetNormalizedGainMin() * 1000000.0),
                   static_cast<std::uint32_t>(c.GetNormalizedGainMax() * 1000000.0)};
            return true;
        case cvprmPostProcessGainRed:
        case cvprmPostProcessGainGreen:
        case cvprmPostProcessGainBlue:
            out = {10, 100000};
            return true;
        case cvprmPostProcessBayerAlgorithm:
        case cvprmFan:
            out = {1, 4};
            return true;
        case cvprmEMGain:
            out = {c.GetEMGainMin(), c.GetEMGainMax()};
            return true;
        case cvprmCloseDelay:
            out = {c.GetShutterCloseDelayMin(), c.GetShutterCloseDelayMax()};
            return true;
        case cvprmVClockPeriod:
            out = {c.GetVClockPeriodMin(), c.GetVClockPeriodMax()};
            return true;
        default:
            return false;
    }
}

// Minimum (wantMax false) or maximum of a 32-bit key.
Orva_Err Limit(const char* function, Orva_Settings* settings, Orva_Param key, std::uint32_t* value,
               bool wantMax) {
    ApiTrace trace(function, KeyFlavour::Param32, key);
    Checked checked;
    if (Orva_Err e = RunChecks(kLimitOrder, {settings, value != nullptr, KeyFlavour::Param32, key},
                               checked)) {
        return trace.End(e);
    }
    CorvantaFWCamera* fw = checked.fw;
    Orva_Err result = cverrNotSupported;
    // The ends of the list serve as limits only for a key that is not also a range key. An 8-bit
    // camera without the wheel lists the image formats 0, 2, 4, 5, which gives minimum 0 and
    // maximum 5. A key in both sets goes to CameraLimits.
    if (Orva_IsSparseTable(settings, key) == cverrSuccess &&
        Orva_IsRangeTable(settings, key) == cverrNotSupported) {
        // Holds up to 100 entries; a longer list makes the call fail, and its code is returned.
        std::array<std::uint32_t, 100> table{};
        std::int32_t size = static_cast<std::int32_t>(table.size());
        if (Orva_Err e = Orva_GetParamSparseTable(settings, key, table.data(), &size)) {
            return trace.End(e);
        }
        // An empty list has no first or last entry.
        if (size > 0) {
            *value = wantMax ? table[size - 1] : table[0];
            result = cverrSuccess;
        }
    } else if (Limits limits{}; CameraLimits(*fw, key, limits)) {
        *value = wantMax ? limits.max : limits.min;
        result = cverrSuccess;
    }
    OrvaDebugOutputSetting32(key, *value);
    return trace.End(result);
}

Orva_Err LimitS32(const char* function, Orva_Settings* settings, Orva_ParamS32 key,
                  std::int32_t* value, bool wantMax) {
    ApiTrace trace(function, KeyFlavour::ParamS32, key);
    Checked checked;
    if (Orva_Err e = RunChecks(kWideLimitOrder,
                               {settings, value != nullptr, KeyFlavour::ParamS32, key}, checked)) {
        return trace.End(e);
    }
    CorvantaFWCamera* fw = checked.fw;
    switch (key) {
        case cvprmS32NormalizedGaindB:
            *value = wantMax ? fw->GetNormalizedGaindBMax() : fw->GetNormalizedGaindBMin();
            break;
        case cvprmS32AbsoluteOffset:
            *value = wantMax ? fw->GetAbsoluteOffsetMax() : fw->GetAbsoluteOffsetMin();
            break;
        // K has already refused keys at or above the count, so what arrives here is a known key
        // other than gain and offset.
        default:
            *value = wantMax ? fw->GetMaxRegulatedCoolingTemp() : fw->GetMinRegulatedCoolingTemp();
            break;
    }
    OrvaDebugOutputSettingS32(key, *value);
    return trace.End(cverrSuccess);
}

Orva_Err Limit64(const char* function, Orva_Settings* settings, Orva_Param64 key,
                 std::uint64_t* value, bool wantMax) {
    ApiTrace trace(function, KeyFlavour::Param64, key);
    Checked checked;
    if (Orva_Err e = RunChecks(kWideLimitOrder,
                               {settings, value != nullptr, KeyFlavour::Param64, key}, checked)) {
        return trace.End(e);
    }
    CorvantaFWCamera* fw = checked.fw;
    // The other 64-bit keys are exposures and share one pair of limits, the same pair that
    // ExposureAllowed compares with.
    if (key == cvprm64NormIntensGain) {
        *value =
            wantMax ? fw->GetNormalizedIntensifierGainMax() : fw->GetNormalizedIntensifierGainMin();
    } else {
        *value = wantMax ? fw->GetMaxExposure() : fw->GetMinExposure();
    }
    OrvaDebugOutputSetting64(key, *value);
    return trace.End(cverrSuccess);
}

}  // namespace

ORVA_EXPORT Orva_Err Orva_GetParam(Orva_Settings* settings, Orva_Param key, uint32_t* value) {
    ApiTrace trace(__func__, KeyFlavour::Param32, key);
    Checked checked;
    if (Orva_Err e =
            RunChecks(kGetOrder, {settings, value != nullptr, KeyFlavour::Param32, key}, checked)) {
        return trace.End(e);
    }
    CorvantaFWCamera* fw = checked.fw;
    // A local result keeps the caller's word untouched when GetValue refuses the key.
    std::uint32_t result = 0;
    if (Orva_Err e = GetValue(settings, *fw, key, result)) return trace.End(e);
    *value = result;
    OrvaDebugOutputSetting32(key, result);
    return trace.End(cverrSuccess);
}

ORVA_EXPORT Orva_Err Orva_GetParamS32(Orva_Settings* settings, Orva_ParamS32 key, int32_t* value) {
    ApiTrace trace(__func__, KeyFlavour::ParamS32, key);
    Checked checked;
    if (Orva_Err e = RunChecks(kGetS32Order,
                               {settings, value != nullptr, KeyFlavour::ParamS32, key}, checked)) {
        return trace.End(e);
    }
    CorvantaFWCamera* fw = checked.fw;
    // The record holds unsigned words, and the cast restores the sign: 4294967286 reads as -10.
    // The gain is then rounded by the camera, so it can differ from the word stored; other keys
    // are returned as they are.
    const auto word = static_cast<std::int32_t>(settings->data[Orva_SettingsSignedWord + key]);
    *value = key == cvprmS32NormalizedGaindB ? fw->RoundNormGaindB(word) : word;
    OrvaDebugOutputSettingS32(key, *value);
    return trace.End(cverrSuccess);
}

ORVA_EXPORT Orva_Err Orva_GetParam64(Orva_Settings* settings, Orva_Param64 key, uint64_t* value) {
    ApiTrace trace(__func__, KeyFlavour::Param64, key);
    Checked checked;
    if (Orva_Err e =
            RunChecks(kGetOrder, {settings, value != nullptr, KeyFlavour::Param64, key}, checked)) {
        return trace.End(e);
    }
    *value = Word64(*settings, key);
    OrvaDebugOutputSetting64(key, *value);
    return trace.End(cverrSuccess);
}

ORVA_EXPORT Orva_Err Orva_SetParam(Orva_Settings* settings, Orva_Param key, uint32_t value) {
    ApiTrace trace(__func__, KeyFlavour::Param32, key);
    Checked checked;
    // The out pointer counts as given because kSetOrder does not contain O.
    if (Orva_Err e = RunChecks(kSetOrder, {settings, true, KeyFlavour::Param32, key}, checked)) {
        return trace.End(e);
    }
    CorvantaFWCamera* fw = checked.fw;
    // Logged ahead of SetValue, so values that are then refused appear in the debug output as
    // well.
    OrvaDebugOutputSetting32(key, value);
    return trace.End(SetValue(settings, *fw, key, value));
}

// Also the path by which SetValue stores gain, offset and normalized gain, so one Orva_SetParam
// call can run the checks twice and open a second trace.
ORVA_EXPORT Orva_Err Orva_SetParamS32(Orva_Settings* settings, Orva_ParamS32 key, int32_t value) {
    ApiTrace trace(__func__, KeyFlavour::ParamS32, key);
    Checked checked;
    if (Orva_Err e = RunChecks(kSetOrder, {settings, true, KeyFlavour::ParamS32, key}, checked)) {
        return trace.End(e);
    }
    CorvantaFWCamera* fw = checked.fw;
    OrvaDebugOutputSettingS32(key, value);
    // Only the cooling temperature is compared with its limits, and a refused one leaves the
    // record unchanged. Gain and offset are stored as they come.
    if (key == cvprmS32RegulatedCoolingTemp &&
        (value < fw->GetMinRegulatedCoolingTemp() || value > fw->GetMaxRegulatedCoolingTemp())) {
        return trace.End(cverrInvalidParameterValue);
    }
    // Conversion to unsigned wraps modulo 2 to the 32nd, so -10 is stored as 4294967286 and
    // Orva_GetParamS32 turns it back.
    settings->data[Orva_SettingsSignedWord + key] = static_cast<std::uint32_t>(value);
    return trace.End(cverrSuccess);
}

ORVA_EXPORT Orva_Err Orva_SetParam64(Orva_Settings* settings, Orva_Param64 key, uint64_t value) {
    ApiTrace trace(__func__, KeyFlavour::Param64, key);
    Checked checked;
    if (Orva_Err e = RunChecks(kSetOrder, {settings, true, KeyFlavour::Param64, key}, checked)) {
        return trace.End(e);
    }
    CorvantaFWCamera* fw = checked.fw;
    OrvaDebugOutputSetting64(key, value);
    // Stored before the range test, as for the 32-bit exposures: an error from the last line does
    // not mean that the record kept its old value.
    SetWord64(*settings, key, value);
    // The intensifier gain is accepted without a comparison; callers who need its limits ask
    // Limit64 through the Min and Max calls.
    if (key == cvprm64NormIntensGain) return trace.End(cverrSuccess);
    return trace.End(ExposureAllowed(*fw, value));
}

ORVA_EXPORT Orva_Err Orva_GetParamMin(Orva_Settings* settings, Orva_Param key, uint32_t* value) {
    return Limit(__func__, settings, key, value, false);
}
// CheckRangeTableEntry calls this and Orva_GetParamMin while a value is being set, so a change to
// the limits also changes which values Orva_SetParam accepts.
ORVA_EXPORT Orva_Err Orva_GetParamMax(Orva_Settings* settings, Orva_Param key, uint32_t* value) {
    return Limit(__func__, settings, key, value, true);
}
ORVA_EXPORT Orva_Err Orva_GetParamS32Min(Orva_Settings* settings, Orva_ParamS32 key,
                                         int32_t* value) {
    return LimitS32(__func__, settings, key, value, false);
}
ORVA_EXPORT Orva_Err Orva_GetParamS32Max(Orva_Settings* settings, Orva_ParamS32 key,
                                         int32_t* value) {
    return LimitS32(__func__, settings, key, value, true);
}
ORVA_EXPORT Orva_Err Orva_GetParam64Min(Orva_Settings* settings, Orva_Param64 key,
                                        uint64_t* value) {
    return Limit64(__func__, settings, key, value, false);
}
ORVA_EXPORT Orva_Err Orva_GetParam64Max(Orva_Settings* settings, Orva_Param64 key,
                                        uint64_t* value) {
    return Limit64(__func__, settings, key, value, true);
}
