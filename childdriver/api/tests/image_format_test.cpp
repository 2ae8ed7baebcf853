/*
 * Checks the image format helpers against tables of expected answers: five yes-or-no
 * classifications, then the byte size of an image. Both tables include numbers outside the named
 * formats, which belong to no class and have size 0.
 */
#include <gtest/gtest.h>

#include "childdriver/orva_api.h"

namespace {

// The classes overlap: Bayer formats count as colour but not as three-colour, and raw formats are
// neither colour nor monochrome.
TEST(ImageFormat, ClassificationOfEveryFormat) {
    // format: 16-bit, three-colour, Bayer, colour, monochrome
    const struct {
        Orva_ImageFormat format;
        bool is16, is3, bayer, colour, mono;
    } cases[] = {
        {cvfmtRaw8, 0, 0, 0, 0, 0},       {cvfmtRaw16, 1, 0, 0, 0, 0},
        {cvfmtMono8, 0, 0, 0, 0, 1},      {cvfmtMono16, 1, 0, 0, 0, 1},
        {cvfmtBayer8, 0, 0, 1, 1, 0},     {cvfmtBayer16, 1, 0, 1, 1, 0},
        {cvfmtRgbPlane8, 0, 1, 0, 1, 0},  {cvfmtRgbPlane16, 1, 1, 0, 1, 0},
        {cvfmtBgr24, 0, 1, 0, 1, 0},      {cvfmtXrgb32, 0, 1, 0, 1, 0},
        {cvfmtRgb48, 1, 1, 0, 1, 0},      {cvfmtBgrx32, 0, 1, 0, 1, 0},
        {cvfmtRgb24, 0, 1, 0, 1, 0},      {13, 0, 0, 0, 0, 0},
        {0xFFFFFFFF, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Orva_is16bit(c.format), c.is16);
        EXPECT_EQ(Orva_is3Color(c.format), c.is3);
        EXPECT_EQ(Orva_isBayer(c.format), c.bayer);
        EXPECT_EQ(Orva_isColor(c.format), c.colour);
        EXPECT_EQ(Orva_isMonochrome(c.format), c.mono);
    }
}

// Size is width times height times bytes per pixel: 10 x 10 x 6 is 600 for both 16-bit RGB
// layouts, and Xrgb32 takes 4 bytes although it is three-colour. The last case, 65536 x 65535,
// still fits in 32 bits. A result of 0 can mean an unknown format, an empty image or an overflow.
TEST(ImageFormat, ImageSizes) {
    const struct {
        Orva_ImageFormat format;
        uint32_t width, height, size;
    } cases[] = {
        {cvfmtRgbPlane16, 10, 10, 600}, {cvfmtRgb48, 10, 10, 600},
        {cvfmtXrgb32, 640, 480, 1'228'800}, {13, 10, 10, 0},
        {cvfmtMono16, 1392, 1040, 2'895'360}, {cvfmtBayer8, 0, 480, 0},
        // Sizes past 32 bits have no valid answer instead of a wrapped one.
        {cvfmtRgb48, 65536, 65536, 0}, {cvfmtMono8, 65536, 65535, 4'294'901'760u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Orva_CalcImageSize(c.format, c.width, c.height), c.size)
            << c.format << " " << c.width << "x" << c.height;
    }
}

}  // namespace
