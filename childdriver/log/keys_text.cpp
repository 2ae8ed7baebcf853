/*
 * Turns the numeric keys, result codes, image formats, readout speeds and camera types of the
 * driver into text or values for the log. Dense numberings are arrays indexed by the number
 * itself, read through one bounds-checked lookup that also covers unnamed entries; camera types
 * are searched as pairs. The functions returning constants do the lookup, and the
 * Internal...AsString functions copy those same results into a caller's buffer. All tables are
 * constant, so the functions share no changing state and need no set-up or call order.
 */
#include "childdriver/log/keys_text.h"

#include <array>
#include <cstdio>

namespace CV {
namespace {

// Indexed by key; null where the log has no name for the key.
constexpr std::array<const char*, cvprmParam32Count> kParam32Names = {
    "cvprmGain",                       // 0
    "cvprmOffset",                     // 1
    "cvprmExposure",                   // 2
    "cvprmBinning",                    // 3
    "cvprmHorizontalBinning",          // 4
    "cvprmVerticalBinning",            // 5
    "cvprmReadoutSpeed",               // 6
    "cvprmTriggerType",                // 7
    "cvprmColorWheel",                 // 8
    "cvprmCoolerActive",               // 9
    "cvprmExposureRed",                // 10
    "cvprmExposureBlue",               // 11
    "cvprmImageFormat",                // 12
    "cvprmRoiX",                       // 13
    "cvprmRoiY",                       // 14
    "cvprmRoiWidth",                   // 15
    "cvprmRoiHeight",                  // 16
    nullptr,                           // 17
    "cvprmShutterState",               // 18
    nullptr,                           // 19 (served, but the log has no name for it)
    "cvprmSyncb",                      // 20
    nullptr,                           // 21
    "cvprmIntensifierGain",            // 22
    "cvprmTriggerDelay",               // 23
    "cvprmCameraMode",                 // 24
    "cvprmNormalizedGain",             // 25
    "cvprmNormIntensGaindB",           // 26
    "cvprmDoPostProcessing",           // 27
    "cvprmPostProcessGainRed",         // 28
    "cvprmPostProcessGainGreen",       // 29
    "cvprmPostProcessGainBlue",        // 30
    "cvprmPostProcessBayerAlgorithm",  // 31
    "cvprmPostProcessImageFormat",     // 32
    "cvprmFan",                        // 33
    "cvprmBlackoutMode",               // 34
    "cvprmHighSensitivityMode",        // 35
    "cvprmReadoutPort",                // 36
    "cvprmEMGain",                     // 37
    "cvprmOpenDelay",                  // 38
    "cvprmCloseDelay",                 // 39
    "cvprmCCDClearingMode",            // 40
    "cvprmOverSample",                 // 41
    nullptr,                           // 42
    nullptr,                           // 43
    nullptr,                           // 44
    nullptr,                           // 45
    nullptr,                           // 46
};

// Position is the key here, with no numbers written beside the names: key 0 is the gain, 1 the
// offset and 2 the cooling temperature. A name inserted in the middle would shift the ones after
// it.
constexpr std::array<const char*, cvprmS32Count> kParamS32Names = {
    "cvprmS32NormalizedGaindB",
    "cvprmS32AbsoluteOffset",
    "cvprmS32RegulatedCoolingTemp",
};

// Also indexed by position, so the order has to follow the key values. The array length comes from
// the key count: an extra name fails to compile, while a missing one leaves a null at the end that
// Lookup reports as unknown.
constexpr std::array<const char*, cvprm64Count> kParam64Names = {
    "cvprm64Exposure",
    "cvprm64ExposureRed",
    "cvprm64ExposureBlue",
    "cvprm64NormIntensGain",
};

// Indexed by info key. The null entries hold the places of numbers without a name; removing one
// would move every later name to the wrong key.
constexpr std::array<const char*, cvinfCount> kInfoNames = {
    "cvinfCameraType",            // 0
    "cvinfSerialNumber",          // 1
    "cvinfHardwareVersion",       // 2
    "cvinfFirmwareVersion",       // 3
    "cvinfCcd",                   // 4
    "cvinfBitDepth",              // 5
    "cvinfCooled",                // 6
    nullptr,                      // 7
    "cvinfImageWidth",            // 8
    "cvinfImageHeight",           // 9
    "cvinfImageSize",             // 10
    "cvinfCcdType",               // 11
    "cvinfCcdWidth",              // 12
    "cvinfCcdHeight",             // 13
    "cvinfFirmwareBuild",         // 14
    "cvinfUniqueId",              // 15
    "cvinfIsModelB",              // 16
    "cvinfIntensifierModel",      // 17
    "cvinfExposureRes",           // 18
    "cvinfTriggerDelayRes",       // 19
    "cvinfStreamVersion",         // 20
    "cvinfNormGainSigFigs",       // 21
    "cvinfNormGaindBRes",         // 22
    "cvinfNormITGainSigFigs",     // 23
    "cvinfNormITGaindBRes",       // 24
    "cvinfRegulatedCooling",      // 25
    "cvinfRegulatedCoolingLock",  // 26
    nullptr,                      // 27
    nullptr,                      // 28
    "cvinfFanControl",            // 29
    "cvinfHighSensitivityMode",   // 30
    "cvinfBlackoutMode",          // 31
    "cvinfPostProcessImageSize",  // 32
    "cvinfAsymmetricalBinning",   // 33
    "cvinfEMGain",                // 34
    nullptr,                      // 35
    "cvinfCloseDelay",            // 36
    "cvinfColorWheelSupported",   // 37
    "cvinfReserved2",             // 38
    "cvinfReserved3",             // 39
    "cvinfReserved4",             // 40
};

// Indexed by image format value, from 0 for "Raw 8-Bit" to 12 for "RGB24". The length is written
// out here, so a new format needs both a label at the end and a larger count; until then its value
// prints as unknown.
constexpr std::array<const char*, 13> kImageFormatLabels = {
    "Raw 8-Bit",   "Raw 16-Bit",   "Mono 8-Bit",      "Mono 16-Bit",
    "Bayer 8-Bit", "Bayer 16-Bit", "RGB Plane 8-Bit", "RGB Plane 16-Bit",
    "BGR24",       "XRGB32",       "RGB48",           "BGRX32",
    "RGB24",
};

// Indexed by the low 16 bits of the code; null where the code has no text.
constexpr std::array<const char*, 33> kErrorTexts = {
    nullptr,                                                                          // 0
    "the function is not supported for this device.",                                 // 1
    "one of the parameters used is not valid.",                                       // 2
    "the Orva_Settings structure is corrupted or the size is invalid.",               // 3
    nullptr,                                                                          // 4
    nullptr,                                                                          // 5
    nullptr,                                                                          // 6
    "Orva has already been loaded through Orva_LoadDriver().",                        // 7
    "Orva has not been loaded. Call Orva_LoadDriver().",                              // 8
    nullptr,                                                                          // 9
    nullptr,                                                                          // 10
    "the camera ID used is invalid.",                                                 // 11
    nullptr,                                                                          // 12
    "general internal error occurred (hardware fault).",                              // 13
    "general internal error occurred (firewire fault).",                              // 14
    "general internal error occurred (camera fault).",                                // 15
    "general internal error occurred (driver fault).",                                // 16
    nullptr,                                                                          // 17
    "the size of pBuffer in the Orva_Frame structure is too small.",                  // 18
    nullptr,                                                                          // 19
    nullptr,                                                                          // 20
    "the function cannot be processed at this time.",                                 // 21
    "the queue for frame and settings changes is full.",                              // 22
    nullptr,                                                                          // 23
    "streaming is not on and is required for this call.  Call Orva_SetStreaming().",  // 24
    "the host and the computer are out of sync, the frame returned is invalid.",      // 25
    "data in the frame is missing and has been filled in with black.",                // 26
    "the host has more data than it can process, restart streaming.",                 // 27
    "the camera has been unplugged or turned off.",                                   // 28
    nullptr,                                                                          // 29
    nullptr,                                                                          // 30
    nullptr,                                                                          // 31
    "the ROI used is too small.",                                                     // 32
};

// Indexed by readout-speed code.
constexpr std::array<double, 9> kReadoutSpeedMHz = {20.0, 10.0, 5.0,  2.5, 1.0,
                                                    24.0, 48.0, 40.0, 30.0};

// Number and name are stored together because the type numbers start at 5 and have gaps, such as
// 11, 16, 19 and 20, so position cannot stand for the type.
struct CameraTypeName {
    std::uint32_t type;
    const char* name;
};

// The order does not affect the result as long as each type appears once, since the search returns
// the first match.
constexpr CameraTypeName kCameraTypeNames[] = {
    {5, "Aldren Ka"},          {6, "Aldren Kb"},   {7, "Sabrel"},      {8, "Vantrel"},
    {9, "Aldren Intensified"}, {10, "Sabrel IR"},  {12, "Aldren Kd"},  {13, "Aldren Kc"},
    {14, "Brevik Ra"},         {15, "Aldren Kf"},  {17, "Brevik Rc"},  {18, "Aldren Kdv"},
    {21, "Tavin Ta"},          {22, "Tavin Tb"},   {23, "Tavin Tc"},   {24, "Tavin Td"},
    {25, "Reserved 1"},        {26, "Reserved 2"}, {27, "Reserved 3"}, {28, "Reserved 4"},
};

// Shared by the name tables. It returns the table's own pointer, or the caller's fallback when the
// index is past the end or the entry is null, so the result is non-null as long as the fallback
// is.
template <std::size_t N>
const char* Lookup(const std::array<const char*, N>& table, std::uint32_t index,
                   const char* unnamed) {
    // The bound is tested first, so the table is not read out of range. The index is unsigned, so
    // a negative number converted to it becomes huge and also ends at the fallback. In the 32-bit
    // parameter table, key 17 fails the null test and key 47 the bound.
    if (index < N && table[index] != nullptr) return table[index];
    return unnamed;
}

// Copies with truncation and always terminates what it writes: "cvprmGain" into a 5-byte buffer
// becomes "cvpr".
void CopyText(const char* source, char* text, std::size_t size) {
    // With size 0 there is no room even for the terminating zero, so nothing is written.
    if (text == nullptr || size == 0) return;
    // The text is passed as an argument and not as the format, so a percent sign in a name would
    // be copied as it is.
    std::snprintf(text, size, "%s", source);
}

}  // namespace

// The returned pointer refers to a string literal, which lives as long as the program; callers
// must not free or change it. This holds for the other text functions here as well.
const char* Param32KeyText(Orva_Param key) {
    return Lookup(kParam32Names, key, "InternalParam32KeyAsString() - Unknown parameter");
}

const char* ParamS32KeyText(Orva_ParamS32 key) {
    return Lookup(kParamS32Names, key, "InternalParamS32KeyAsString() - Unknown parameter");
}

const char* Param64KeyText(Orva_Param64 key) {
    return Lookup(kParam64Names, key, "InternalParam64KeyAsString() - Unknown parameter");
}

const char* InfoKeyText(Orva_Info key) {
    return Lookup(kInfoNames, key, "InternalGetInfoKeyAsString() - Unknown info key");
}

const char* ImageFormatText(Orva_ImageFormat format) {
    return Lookup(kImageFormatLabels, format, "Unknown image format");
}

// A key without a name is not signalled separately: the caller finds the fallback text in the
// buffer, cut to size like any name.
void InternalParam32KeyAsString(Orva_Param key, char* text, std::size_t size) {
    CopyText(Param32KeyText(key), text, size);
}

void InternalParamS32KeyAsString(Orva_ParamS32 key, char* text, std::size_t size) {
    CopyText(ParamS32KeyText(key), text, size);
}

void InternalParam64KeyAsString(Orva_Param64 key, char* text, std::size_t size) {
    CopyText(Param64KeyText(key), text, size);
}

void InternalGetInfoKeyAsString(Orva_Info key, char* text, std::size_t size) {
    CopyText(InfoKeyText(key), text, size);
}

void InternalImageFormatAsString(Orva_ImageFormat format, char* text, std::size_t size) {
    CopyText(ImageFormatText(format), text, size);
}

// The bits above the low 16 are masked off before the lookup, so codes that differ only there
// share a text: 0x10012 and 0x12 both reach entry 18, the one about pBuffer being too small. Code
// 0 has a null entry and therefore gets the fallback, as does anything from 33 up.
const char* ErrorCodeLogText(Orva_Err code) {
    return Lookup(kErrorTexts, code & 0xFFFFu, "error string not defined yet");
}

// The table follows the code numbers and not the speeds, so a higher code does not mean a faster
// readout: code 4 is 1.0 MHz, code 5 is 24.0 and code 8 is 30.0. A result of 0.0 marks an unknown
// code, since no entry has that value.
double ReadoutSpeedMHz(Orva_ReadoutSpeed code) {
    return code < kReadoutSpeedMHz.size() ? kReadoutSpeedMHz[code] : 0.0;
}

// A linear search over a short table. Type 12 gives "Aldren Kd", while 11 matches no entry and
// falls through to "Unknown".
const char* LogCameraTypeName(std::uint32_t cameraType) {
    for (const CameraTypeName& entry : kCameraTypeNames) {
        if (entry.type == cameraType) return entry.name;
    }
    return "Unknown";
}

}  // namespace CV
