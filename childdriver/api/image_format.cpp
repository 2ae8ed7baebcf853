// The image-format helpers of the API: pure, untraced, callable without the
// driver loaded and from any thread.
#include "childdriver/api/image_format.h"

#include <array>
#include <limits>

namespace {

struct FormatFacts {
    std::uint8_t bytesPerPixel;
    bool is16bit;
    bool isBayer;
    bool isThreeColour;
    bool isMonochrome;
};

// Indexed by format 0..12.
constexpr std::array<FormatFacts, 13> kFormats = {{
    {1, false, false, false, false},  // cvfmtRaw8
    {2, true, false, false, false},   // cvfmtRaw16
    {1, false, false, false, true},   // cvfmtMono8
    {2, true, false, false, true},    // cvfmtMono16
    {1, false, true, false, false},   // cvfmtBayer8
    {2, true, true, false, false},    // cvfmtBayer16
    {3, false, false, true, false},   // cvfmtRgbPlane8
    {6, true, false, true, false},    // cvfmtRgbPlane16
    {3, false, false, true, false},   // cvfmtBgr24
    {4, false, false, true, false},   // cvfmtXrgb32
    {6, true, false, true, false},    // cvfmtRgb48
    {4, false, false, true, false},   // cvfmtBgrx32
    {3, false, false, true, false},   // cvfmtRgb24
}};

// The facts of a format; all false and 0 bytes for a value that is not one.
FormatFacts Facts(Orva_ImageFormat format) {
    return format < kFormats.size() ? kFormats[format] : FormatFacts{};
}

}  // namespace

std::uint32_t CV::BytesPerPixel(Orva_ImageFormat format) { return Facts(format).bytesPerPixel; }

ORVA_EXPORT uint8_t Orva_is16bit(Orva_ImageFormat format) { return Facts(format).is16bit; }

ORVA_EXPORT uint8_t Orva_is3Color(Orva_ImageFormat format) { return Facts(format).isThreeColour; }

ORVA_EXPORT uint8_t Orva_isBayer(Orva_ImageFormat format) { return Facts(format).isBayer; }

ORVA_EXPORT uint8_t Orva_isColor(Orva_ImageFormat format) {
    const FormatFacts f = Facts(format);
    return f.isBayer || f.isThreeColour;
}

ORVA_EXPORT uint8_t Orva_isMonochrome(Orva_ImageFormat format) {
    return Facts(format).isMonochrome;
}

ORVA_EXPORT uint32_t Orva_CalcImageSize(Orva_ImageFormat format, uint32_t width, uint32_t height) {
    // A size that does not fit 32 bits has no valid answer: 0, as for an
    // unknown format, rather than a wrapped value that would undersize a
    // caller's buffer.
    const std::uint64_t size =
        std::uint64_t{width} * std::uint64_t{height} * CV::BytesPerPixel(format);
    return size > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(size);
}
