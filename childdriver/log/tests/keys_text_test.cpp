/*
 * Checks the lookups that turn key, format, error, readout-speed and camera-type numbers into log
 * text or a frequency. Tables of numbers and expected results are run through loops. The functions
 * that fill a caller's buffer share the signature NameFn, so Name can call any of them and return
 * the result as a string. Beside known numbers the tests probe gaps, the first number past each
 * key table and very large ones, where a fixed fallback is expected. The tests share no changing
 * state and can run in any order.
 */
#include "childdriver/log/keys_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace CV;

namespace {

using NameFn = void (*)(std::uint32_t, char*, std::size_t);

// table is a label for the failure message; fn and number make the call, and text is the expected
// result.
struct NameCase {
    const char* table;
    NameFn fn;
    std::uint32_t number;
    const char* text;
};

// The buffer is filled with 'x' first, so a function that wrote nothing or left off the zero byte
// could not pass by finding a zero already there.
std::string Name(NameFn fn, std::uint32_t number) {
    char text[256];
    std::memset(text, 'x', sizeof text);
    fn(number, text, sizeof text);
    return text;
}

// The fallbacks are spelled out in full, so a change of their wording in the lookups fails these
// tests.
constexpr const char* kUnknown32 = "InternalParam32KeyAsString() - Unknown parameter";
constexpr const char* kUnknownS32 = "InternalParamS32KeyAsString() - Unknown parameter";
constexpr const char* kUnknown64 = "InternalParam64KeyAsString() - Unknown parameter";
constexpr const char* kUnknownInfo = "InternalGetInfoKeyAsString() - Unknown info key";
constexpr const char* kUnknownFormat = "Unknown image format";

}  // namespace

TEST(KeyNames, EachTableNamesItsNumbersAndHasOneTextForTheRest) {
    // Rows sit on both sides of the gaps: 16, 18, 20 and 22 are named while 17, 19 and 21 between
    // them are not. The last number with a name is also paired with the first one after it, such
    // as 41 and 42 in the 32-bit table or 12 and 13 for formats.
    const NameCase cases[] = {
        {"32", InternalParam32KeyAsString, 0, "cvprmGain"},
        {"32", InternalParam32KeyAsString, 16, "cvprmRoiHeight"},
        {"32", InternalParam32KeyAsString, 17, kUnknown32},
        {"32", InternalParam32KeyAsString, 18, "cvprmShutterState"},
        {"32", InternalParam32KeyAsString, 19, kUnknown32},
        {"32", InternalParam32KeyAsString, 20, "cvprmSyncb"},
        {"32", InternalParam32KeyAsString, 21, kUnknown32},
        {"32", InternalParam32KeyAsString, 22, "cvprmIntensifierGain"},
        {"32", InternalParam32KeyAsString, 31, "cvprmPostProcessBayerAlgorithm"},
        {"32", InternalParam32KeyAsString, 41, "cvprmOverSample"},
        {"32", InternalParam32KeyAsString, 42, kUnknown32},
        {"32", InternalParam32KeyAsString, 46, kUnknown32},
        {"32", InternalParam32KeyAsString, 47, kUnknown32},
        {"32", InternalParam32KeyAsString, 0xFFFFFFFF, kUnknown32},
        {"S32", InternalParamS32KeyAsString, 0, "cvprmS32NormalizedGaindB"},
        {"S32", InternalParamS32KeyAsString, 2, "cvprmS32RegulatedCoolingTemp"},
        {"S32", InternalParamS32KeyAsString, 3, kUnknownS32},
        {"64", InternalParam64KeyAsString, 0, "cvprm64Exposure"},
        {"64", InternalParam64KeyAsString, 3, "cvprm64NormIntensGain"},
        {"64", InternalParam64KeyAsString, 4, kUnknown64},
        {"info", InternalGetInfoKeyAsString, 0, "cvinfCameraType"},
        {"info", InternalGetInfoKeyAsString, 6, "cvinfCooled"},
        {"info", InternalGetInfoKeyAsString, 7, kUnknownInfo},
        {"info", InternalGetInfoKeyAsString, 8, "cvinfImageWidth"},
        {"info", InternalGetInfoKeyAsString, 26, "cvinfRegulatedCoolingLock"},
        {"info", InternalGetInfoKeyAsString, 27, kUnknownInfo},
        {"info", InternalGetInfoKeyAsString, 28, kUnknownInfo},
        {"info", InternalGetInfoKeyAsString, 29, "cvinfFanControl"},
        {"info", InternalGetInfoKeyAsString, 35, kUnknownInfo},
        {"info", InternalGetInfoKeyAsString, 36, "cvinfCloseDelay"},
        {"info", InternalGetInfoKeyAsString, 38, "cvinfReserved2"},
        {"info", InternalGetInfoKeyAsString, 40, "cvinfReserved4"},
        {"info", InternalGetInfoKeyAsString, 41, kUnknownInfo},
        {"format", InternalImageFormatAsString, 0, "Raw 8-Bit"},
        {"format", InternalImageFormatAsString, 6, "RGB Plane 8-Bit"},
        {"format", InternalImageFormatAsString, 12, "RGB24"},
        {"format", InternalImageFormatAsString, 13, kUnknownFormat},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(Name(c.fn, c.number), c.text) << c.table << " table, number " << c.number;
    }
}

TEST(KeyNames, NamedCountsMatchTheKeyLists) {
    // Keys 0-16, 18, 20, 22-41 are named: 39 of the 47 keys.
    struct Count {
        NameFn fn;
        std::uint32_t numbers;
        const char* unknown;
        int named;
    };
    // The info count is found the same way: 41 keys less 7, 27, 28 and 35 leave 37. The signed,
    // 64-bit and format tables have no gaps, so their two numbers are equal.
    const Count counts[] = {
        {InternalParam32KeyAsString, 47, kUnknown32, 39},
        {InternalParamS32KeyAsString, 3, kUnknownS32, 3},
        {InternalParam64KeyAsString, 4, kUnknown64, 4},
        {InternalGetInfoKeyAsString, 41, kUnknownInfo, 37},
        {InternalImageFormatAsString, 13, kUnknownFormat, 13},
    };
    for (const Count& c : counts) {
        int named = 0;
        for (std::uint32_t n = 0; n < c.numbers; ++n) {
            const std::string text = Name(c.fn, n);
            // The comparison adds 1 for a named number and 0 for the fallback.
            named += text != c.unknown;
            // 49 is the length of kUnknownS32, the longest of the fallback texts.
            EXPECT_LE(text.size(), 49u) << "number " << n;  // fits the callers' 256-byte buffers
        }
        EXPECT_EQ(named, c.named) << c.unknown;
    }
}

TEST(KeyNames, SmallBufferIsCutAndTerminatedAndEmptyBufferUntouched) {
    // Six bytes hold five characters and the zero byte, so "cvprmGain" is cut to "cvprm".
    char text[6];
    InternalParam32KeyAsString(cvprmGain, text, sizeof text);
    EXPECT_STREQ(text, "cvprm");

    char untouched = 'x';
    // With size 0 there is no room even for the zero byte, so the character must stay as it was.
    InternalParam32KeyAsString(cvprmGain, &untouched, 0);
    EXPECT_EQ(untouched, 'x');
    InternalGetInfoKeyAsString(cvinfCameraType, nullptr, 256);  // no crash
}

// 0x12340002 has 0x0002 in its low half and must give the text of code 2. Numbers without a text
// of their own, such as 9, 29 or 0xFFFF, share one fallback.
TEST(ErrorTexts, ChosenByTheLowSixteenBits) {
    const struct {
        Orva_Err code;
        const char* text;
    } cases[] = {
        {1, "the function is not supported for this device."},
        {2, "one of the parameters used is not valid."},
        {3, "the Orva_Settings structure is corrupted or the size is invalid."},
        {7, "Orva has already been loaded through Orva_LoadDriver()."},
        {8, "Orva has not been loaded. Call Orva_LoadDriver()."},
        {9, "error string not defined yet"},
        {11, "the camera ID used is invalid."},
        {13, "general internal error occurred (hardware fault)."},
        {16, "general internal error occurred (driver fault)."},
        {18, "the size of pBuffer in the Orva_Frame structure is too small."},
        {24, "streaming is not on and is required for this call.  Call Orva_SetStreaming()."},
        {25, "the host and the computer are out of sync, the frame returned is invalid."},
        {28, "the camera has been unplugged or turned off."},
        {29, "error string not defined yet"},
        {31, "error string not defined yet"},
        {32, "the ROI used is too small."},
        {33, "error string not defined yet"},
        {0x12340002, "one of the parameters used is not valid."},
        {0xFFFF, "error string not defined yet"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(ErrorCodeLogText(c.code), c.text) << "code " << c.code;
    }
}

TEST(ReadoutSpeeds, CodesGiveTheirFrequencyAndUnknownCodesZero) {
    const double mhz[] = {20.0, 10.0, 5.0, 2.5, 1.0, 24.0, 48.0, 40.0, 30.0};
    // Exact comparison works because these frequencies all have exact double values.
    for (std::uint32_t code = 0; code < 9; ++code) EXPECT_EQ(ReadoutSpeedMHz(code), mhz[code]);
    // 9 is the first code past the list.
    EXPECT_EQ(ReadoutSpeedMHz(9), 0.0);
    EXPECT_EQ(ReadoutSpeedMHz(0xFFFFFFFF), 0.0);
}

// Numbers without a name, such as 11, 16 and 19 in between named ones, must give "Unknown" and not
// a neighbour's name.
TEST(CameraTypeNames, OnlyTheLogsOwnTypesAreNamed) {
    const struct {
        std::uint32_t type;
        const char* name;
    } cases[] = {
        {5, "Aldren Ka"},          {6, "Aldren Kb"},   {7, "Sabrel"},      {8, "Vantrel"},
        {9, "Aldren Intensified"}, {10, "Sabrel IR"},  {11, "Unknown"},    {12, "Aldren Kd"},
        {13, "Aldren Kc"},         {14, "Brevik Ra"},  {15, "Aldren Kf"},  {16, "Unknown"},
        {17, "Brevik Rc"},         {18, "Aldren Kdv"}, {19, "Unknown"},    {21, "Tavin Ta"},
        {24, "Tavin Td"},          {25, "Reserved 1"}, {28, "Reserved 4"}, {0, "Unknown"},
        {1001, "Unknown"},         {1002, "Unknown"},
    };
    for (const auto& c : cases) EXPECT_STREQ(LogCameraTypeName(c.type), c.name) << c.type;
}
