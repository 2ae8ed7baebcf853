// What this build of the capture library is: its version, the camera types it
// names, the CCD names it knows, the information it caches and the keys of its
// settings file. Another build of the library compiles the same sources
// against a profile of its own (the build finds this header through its
// include path).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "childdriver/orva_api.h"

namespace orva::capture::profile {

struct Version {
    std::uint16_t major;
    std::uint16_t minor;
    std::uint16_t build;
};
inline constexpr Version kLibraryVersion{2, 90, 1};

// Camera-type labels, indexed by the camera type the camera reports; a type
// past the table is "unknown".
inline constexpr std::array<std::string_view, 21> kCameraTypeLabels = {
    "unknown",       "PradnikPa / Aldren Ka", "Kelvoy",      "Aldren Kg",  "Sabrel",
    "Aldren Ka B",   "Aldren Kg B",           "Sabrel B",    "Vantrel",    "Intensified Aldren",
    "Sabrel IR",     "Ostrevo",               "Aldren Kd",   "Aldren Kc",  "Brevik Ra",
    "Aldren Kf",     "Aldren Ke",             "Brevik Rc",   "Aldren Kdv", "Aldren Kcv",
    "Oem Camera 4"};

// How many names of the CCD name table this build knows.
inline constexpr std::uint32_t kCcdNameCount = 79;

// How a cached information value is read at open.
enum class InfoRule : std::uint8_t {
    Required,   // a failing query ends the open with its error
    Optional,   // a failing query caches 0
    Unchecked,  // the result is not looked at
};
// How the cache stores what the camera answered.
enum class InfoForm : std::uint8_t {
    AsIs,
    RoundUpTo4,  // rounded up to a multiple of 4
    Flag,        // 0 or 1
};
struct CachedInfo {
    Orva_Info key;
    InfoRule rule;
    InfoForm form;
};

// The information values read once at open, in reading order. GetInfo answers
// exactly these keys from the cache (the firmware build only when non-zero).
inline constexpr CachedInfo kCachedInfo[] = {
    {cvinfBitDepth, InfoRule::Required, InfoForm::AsIs},
    {cvinfCcd, InfoRule::Required, InfoForm::AsIs},
    {cvinfCcdType, InfoRule::Required, InfoForm::AsIs},
    {cvinfSerialNumber, InfoRule::Required, InfoForm::AsIs},
    {cvinfHardwareVersion, InfoRule::Required, InfoForm::AsIs},
    {cvinfFirmwareVersion, InfoRule::Required, InfoForm::AsIs},
    {cvinfFirmwareBuild, InfoRule::Optional, InfoForm::AsIs},
    {cvinfCameraType, InfoRule::Required, InfoForm::AsIs},
    {cvinfCooled, InfoRule::Required, InfoForm::Flag},
    {7, InfoRule::Required, InfoForm::AsIs},
    {cvinfUniqueId, InfoRule::Required, InfoForm::AsIs},
    {cvinfIntensifierModel, InfoRule::Unchecked, InfoForm::AsIs},
    {cvinfCcdWidth, InfoRule::Required, InfoForm::RoundUpTo4},
    {cvinfCcdHeight, InfoRule::Required, InfoForm::AsIs},
    {cvinfImageWidth, InfoRule::Required, InfoForm::AsIs},
    {cvinfImageHeight, InfoRule::Required, InfoForm::AsIs},
    {cvinfBlackoutMode, InfoRule::Optional, InfoForm::AsIs},
    {cvinfHighSensitivityMode, InfoRule::Optional, InfoForm::AsIs},
    {cvinfFanControl, InfoRule::Optional, InfoForm::AsIs},
    {35, InfoRule::Optional, InfoForm::AsIs},
    {cvinfCloseDelay, InfoRule::Optional, InfoForm::AsIs},
    {cvinfRegulatedCooling, InfoRule::Optional, InfoForm::AsIs},
    {cvinfRegulatedCoolingLock, InfoRule::Optional, InfoForm::AsIs},
    {cvinfAsymmetricalBinning, InfoRule::Optional, InfoForm::AsIs},
    {cvinfNormGainSigFigs, InfoRule::Unchecked, InfoForm::AsIs},
    {cvinfNormGaindBRes, InfoRule::Unchecked, InfoForm::AsIs},
    {cvinfNormITGainSigFigs, InfoRule::Unchecked, InfoForm::AsIs},
    {cvinfNormITGaindBRes, InfoRule::Unchecked, InfoForm::AsIs},
};

// Camera types whose sessions always allow the slow readout speeds.
inline constexpr std::array<std::uint32_t, 2> kSlowReadoutTypes = {16, 17};

// The maker's web site, named in the warning about cameras this build does not know.
inline constexpr std::string_view kMakerWebAddress = "www.corvanta.com";

// ---- Settings file keys, in the order they are read and written ----------------

struct ParamKey {
    std::string_view name;
    std::uint32_t key;
};

inline constexpr std::array<ParamKey, 15> kParamKeys = {{
    {"gain", cvprmGain},
    {"offset", cvprmOffset},
    {"binning", cvprmBinning},
    {"readout", cvprmReadoutSpeed},
    {"trigtype", cvprmTriggerType},
    {"lcdfilter", cvprmColorWheel},
    {"cooler", cvprmCoolerActive},
    {"shutter", cvprmShutterState},
    {"syncb", cvprmSyncb},
    {"intensifierGain", cvprmIntensifierGain},
    {"triggerDelay", cvprmTriggerDelay},
    {"blackoutMode", cvprmBlackoutMode},
    {"highSensitivity", cvprmHighSensitivityMode},
    {"readoutPort", cvprmReadoutPort},
    {"emGain", cvprmEMGain},
}};

inline constexpr std::array<ParamKey, 3> kParamS32Keys = {{
    {"absoluteOffset", cvprmS32AbsoluteOffset},
    {"normGaindB", cvprmS32NormalizedGaindB},
    {"regulatedCoolingTemp", cvprmS32RegulatedCoolingTemp},
}};

inline constexpr std::array<ParamKey, 4> kParam64Keys = {{
    {"exposure64", cvprm64Exposure},
    {"exposure64Red", cvprm64ExposureRed},
    {"exposure64Blue", cvprm64ExposureBlue},
    {"normIntensifierGain", cvprm64NormIntensGain},
}};

// The session's application values that the settings file keeps.
enum class AppValue : std::uint8_t {
    ExpTrack,
    ExpAdj,
    DepthCapt,
    DepthPrev,
    Format,
    Interp,
    ScaleRed,
    ScaleGreen,
    ScaleBlue,
    AllowForceMono,
    TiffSaveOption,
    TiffBigEndian,
    SavedFileType,
    Rotate180,
    Mirror,
};
// Where the value read from a file falls back to when the key is missing.
enum class AppDefault : std::uint8_t {
    One,      // 1
    Zero,     // 0
    Current,  // the session's value as open set it
};
struct AppKey {
    std::string_view name;
    AppValue value;
    AppDefault fallback;
    bool flag;   // read as non-zero -> 1
    bool saved;  // written by a save
};

inline constexpr std::array<AppKey, 15> kAppKeys = {{
    {"exptrack", AppValue::ExpTrack, AppDefault::One, true, true},
    {"expadj", AppValue::ExpAdj, AppDefault::Zero, false, true},
    {"depthcapt", AppValue::DepthCapt, AppDefault::Current, false, true},
    {"depthprev", AppValue::DepthPrev, AppDefault::Current, false, true},
    {"format", AppValue::Format, AppDefault::Current, false, true},
    {"interp", AppValue::Interp, AppDefault::One, false, true},
    {"scalered", AppValue::ScaleRed, AppDefault::Current, false, true},
    {"scalegreen", AppValue::ScaleGreen, AppDefault::Current, false, true},
    {"scaleblue", AppValue::ScaleBlue, AppDefault::Current, false, true},
    {"allowForceMono", AppValue::AllowForceMono, AppDefault::Zero, true, false},
    {"tiffSaveOption", AppValue::TiffSaveOption, AppDefault::Current, false, true},
    {"tiffBigEndian", AppValue::TiffBigEndian, AppDefault::One, true, true},
    {"savedFileType", AppValue::SavedFileType, AppDefault::Current, false, true},
    {"180DegreeRotation", AppValue::Rotate180, AppDefault::Zero, true, true},
    {"MirrorImage", AppValue::Mirror, AppDefault::Zero, true, true},
}};

inline constexpr std::string_view kGlobalSection = "Global";
inline constexpr std::string_view kSlowReadoutKey = "enableSlowReadout";

// The display sizes below 100 per cent that the display reduces to (12
// stands for one eighth).
inline constexpr std::array<std::uint32_t, 3> kReductionPercents = {12, 25, 50};
// Whether the display's levels stage mirrors mono images.
inline constexpr bool kLevelsMirror = true;

// The version the plug-in interface reports (GetVer).
inline constexpr Version kPluginVersion{2, 90, 0};
// The camera search: the items of one listing and its poll interval while it
// waits for a camera.
inline constexpr std::uint32_t kSearchListCapacity = 64;
inline constexpr std::uint64_t kSearchPollMillis = 100;

}  // namespace orva::capture::profile
