// The image-format helpers, the CCD name lookup, the thousands separators and
// the cube-log slider scale.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "capture/display/ccd_names.h"
#include "capture/display/cube_log_scale.h"
#include "capture/display/image_format.h"
#include "capture/display/thousands.h"

namespace {

using namespace orva::capture;

// Unknown formats such as 13 have size 0. The 16-bit answer depends on the format alone, so format
// 10 still reports true when its size does not fit. 65536 x 65535 at one byte per pixel is
// 4294901760, which just fits.
TEST(ImageFormat, SizesAndDepths) {
    struct Case {
        std::uint32_t format, width, height, size;
        bool sixteen;
    } cases[] = {
        {0, 10, 3, 30, false},      {1, 10, 3, 60, true},       {2, 10, 3, 30, false},
        {3, 10, 3, 60, true},       {4, 10, 3, 30, false},      {5, 10, 3, 60, true},
        {6, 10, 3, 90, false},      {7, 10, 3, 180, true},      {8, 10, 3, 90, false},
        {9, 10, 3, 120, false},     {10, 640, 480, 1843200, true}, {11, 10, 3, 120, false},
        {12, 10, 3, 90, false},     {13, 10, 3, 0, false},      {0xFFFFFFFF, 10, 3, 0, false},
        // Sizes that do not fit 32 bits give 0, never a wrapped size.
        {10, 65536, 65536, 0, true}, {2, 65536, 65535, 0xFFFF0000u, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalcImageSize(c.format, c.width, c.height), c.size) << c.format;
        EXPECT_EQ(Is16BitFormat(c.format), c.sixteen) << c.format;
    }
}

TEST(CcdNames, LookupText) {
    char buffer[64];
    CErrorInfo ok = LookupText(buffer, sizeof buffer, 78);
    EXPECT_FALSE(ok.Failed());
    EXPECT_EQ(ok.Code(), 0);
    EXPECT_STREQ(buffer, "E2V-97B No Glass");
    // The comma operator runs the lookup first and then hands the filled buffer to the comparison.
    EXPECT_STREQ((LookupText(buffer, sizeof buffer, 0), buffer), "KAF1400");

    // Index 78 is the last valid one, and its text has 16 characters, so 17 bytes are the least
    // that work. Bad indexes give -6 and lengths that are too small give -2.
    struct Case {
        int length, index, code;
    } cases[] = {
        {64, 79, -6},
        {64, -1, -6},
        {16, 78, -2},  // exactly the text's length: no room for the terminator
        {0, 0, -2},
        {-5, 0, -2},
        {17, 78, 0},
    };
    for (const Case& c : cases) {
        std::memset(buffer, 'x', sizeof buffer);
        const CErrorInfo info = LookupText(buffer, c.length, c.index);
        EXPECT_EQ(info.Code(), c.code) << c.index << "/" << c.length;
        EXPECT_EQ(info.Failed(), c.code < 0);
        if (c.code != 0) {
            EXPECT_EQ(buffer[0], 'x') << "nothing written";
        }
    }
}

TEST(CcdNames, SocketErrorTakesErrno) {
    // The constructor picks up errno for code -600, so errno must be set before the object is
    // built.
    errno = ECONNRESET;
    CErrorInfo info(-600);
    EXPECT_TRUE(info.Failed());
    EXPECT_TRUE(info.IsSocketError());
    EXPECT_EQ(info.SocketErrorNumber(), ECONNRESET);
    EXPECT_EQ(info.Text(), nullptr);
    info.SetText("reset");
    EXPECT_STREQ(info.Text(), "reset");
    CErrorInfo library(-2);
    EXPECT_FALSE(library.IsSocketError());
}

// Groups are counted away from the decimal point on both sides, so the fraction 1234567 becomes
// 123,456,7, and a trailing point is dropped. The length check asks for more than the result may
// need: "123" takes 4 bytes with its terminator, yet 5 are refused.
TEST(ThousandsSeparators, Insert) {
    struct Case {
        const char* text;
        int length;
        int code;
        const char* out;
    } cases[] = {
        {"1234.5", 32, 0, "1,234.5"},
        {"123", 32, 0, "123"},
        {"1234.", 32, 0, "1,234"},
        {"1234567.1234567", 32, 0, "1,234,567.123,456,7"},
        {"12", 4, 0, "12"},
        {"1234567", 14, 0, "1,234,567"},
        {"123", 5, -2, nullptr},
        {"", 0, -2, nullptr},  // no room even for the terminator
        {"", 1, 0, ""},
    };
    for (const Case& c : cases) {
        char out[32];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(InsertThousandsSeparators(c.text, out, c.length), c.code) << c.text;
        if (c.out != nullptr) {
            EXPECT_STREQ(out, c.out);
        } else {
            // A refused call must leave the output untouched.
            EXPECT_EQ(out[0], 'x');
        }
    }
}

TEST(ThousandsSeparators, Remove) {
    // The text is edited in place, so it has to be a writable array.
    char text[] = "1,234,567";
    EXPECT_EQ(RemoveThousandsSeparators(text), 0);
    EXPECT_STREQ(text, "1234567");
}

// The position is 1000 times the cube root of the decimal logarithm. For 100 that is 1259.92 and
// for 0.01 it is -1259.92. The expected 1260 and -1259 match adding a half and cutting toward
// zero. Zero and negative values, which have no logarithm, give position 0.
TEST(CubeLogScale, PositionsAndValues) {
    struct Case {
        double value;
        int position;
    } cases[] = {{100.0, 1260}, {0.01, -1259}, {1.0, 0}, {0.0, 0}, {-3.0, 0}, {10.0, 1000}};
    for (const Case& c : cases) EXPECT_EQ(CubeLogPosition(c.value), c.position) << c.value;
    EXPECT_DOUBLE_EQ(CubeLogValue(1000), 10.0);
    EXPECT_DOUBLE_EQ(CubeLogValue(0), 1.0);
}

TEST(CubeLogScale, RangeAndClamping) {
    CCubeLogScale scale;
    scale.SetRange(-1.0, 0.5);  // becomes 0 .. 1
    EXPECT_EQ(scale.Minimum(), 0.0);
    EXPECT_EQ(scale.Maximum(), 1.0);
    EXPECT_EQ(scale.MinPosition(), 0);
    EXPECT_EQ(scale.MaxPosition(), 0);

    scale.SetRange(0.01, 100.0);
    EXPECT_EQ(scale.MinPosition(), -1259);
    EXPECT_EQ(scale.MaxPosition(), 1260);
    scale.SetValue(100.0);
    EXPECT_EQ(scale.Position(), 1260);
    EXPECT_DOUBLE_EQ(scale.GetValue(), 100.0);  // 10^(1.26^3) is a little over: clamped
    scale.SetValue(1e9);
    EXPECT_EQ(scale.Position(), 1260);
    scale.SetValue(-1.0);  // the minimum
    EXPECT_EQ(scale.Position(), -1259);
    // Position -1259 stands for about 0.0101, slightly above the minimum, because the position was
    // rounded.
    EXPECT_GE(scale.GetValue(), 0.01);
}

}  // namespace
