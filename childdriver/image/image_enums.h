// The enumerations an image record carries.
#pragma once

#include <cstdint>

#include "childdriver/orva_api.h"

namespace CV {

// Layout of an image's samples. Values 0 to 12 are the API's image formats
// (cvfmtRaw8 ... cvfmtRgb24 of orva_api.h, used here under the same names);
// 13 exists only inside the image classes and filters.
using CvImageFormatEnum = std::uint32_t;

// Interleaved 8-bit red, green, blue, then a 255 byte.
inline constexpr CvImageFormatEnum cvfmtRgbx32 = 13;

// The colour output formats: what the Bayer interpolation, the white balance
// and the auto exposure produce or measure (6 to 13).
constexpr bool IsColourOutputFormat(std::uint32_t format) {
    return format >= cvfmtRgbPlane8 && format <= cvfmtRgbx32;
}

// Kind of sensor output a camera reports.
enum CvCameraImageFormatEnum : std::uint16_t {
    cvCameraImageFormatUnknown = 0,     // sensor type not recognised
    cvCameraImageFormatMonochrome = 1,  // monochrome sensor, or colour sensor binned by 2 or more
    cvCameraImageFormatBayer = 2,       // colour sensor with binning below 2
    cvCameraImageFormatRGBFilterWheel = 3,  // monochrome sensor with filter cycling on
};

// Bayer phase of a frame (5 to 8, the frame record's Bayer pattern 0 to 3
// plus 5), or the filter-wheel colour of an exposure (0, 1, 3). Values 2 and
// 4 are not used.
enum CvColourPatternEnum : std::uint16_t {
    cvColourPatternRed = 0,
    cvColourPatternGreen = 1,
    cvColourPatternBlue = 3,
    cvColourPatternBayerRG = 5,  // even rows red, green; odd rows green, blue
    cvColourPatternBayerGR = 6,  // even rows green, red; odd rows blue, green
    cvColourPatternBayerGB = 7,  // even rows green, blue; odd rows red, green
    cvColourPatternBayerBG = 8,  // even rows blue, green; odd rows green, red
};

}  // namespace CV
