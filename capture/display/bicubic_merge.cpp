// The merge step of the bicubic kinds: the four enlarged planes into the
// output format, one row at a time.
#include <algorithm>

#include "capture/display/bayer_internal.h"

namespace orva::capture::bayer {

namespace {

// Which planes read column x + 1 (else x), by pattern: red, blue, green of the
// red row, green of the red column.
constexpr std::uint8_t kNextColumn[4][4] = {
    {1, 0, 0, 1},
    {0, 1, 1, 0},
    {1, 0, 1, 0},
    {0, 1, 0, 1},
};

}  // namespace

std::uint32_t FirstMergedRow(const Orva_Frame& out) {
    return out.format == cvfmtRgb48 && out.height > 1 ? 1 : 0;
}

void MergeBicubicRow(const std::uint16_t* const planes[4], std::uint32_t planeWidth,
                     std::uint32_t pattern, Orva_Frame* out, std::uint32_t y) {
    if (planeWidth == 0) return;
    // Samples are clamped to the frame's bit depth.
    const std::uint16_t top =
        out->bitDepth >= 16 ? 65535 : static_cast<std::uint16_t>((1u << out->bitDepth) - 1);
    const std::uint64_t n = std::uint64_t{out->width} * out->height;
    // Reads stay inside the planes: column x + 1 of the last column, and the
    // column that an odd output width has beyond them, are clamped.
    ActiveKernels().mergeRow(planes, kNextColumn[pattern & 3], planeWidth, out->width, top,
                             out->format, out->pBuffer, n, std::uint64_t{y} * out->width);
}

void CopyUnmergedRows(Orva_Frame* out) {
    // Row 0 of RGB48 is a copy of row 1, and the last row of an odd height a
    // copy of the one above.
    const std::uint32_t width = out->width, height = out->height;
    if (height < 2) return;
    const bool sixteen = out->format == cvfmtRgbPlane16 || out->format == cvfmtRgb48;
    const bool planar = out->format == cvfmtRgbPlane8 || out->format == cvfmtRgbPlane16;
    const std::uint32_t sample = sixteen ? 2 : 1;
    const std::uint32_t pixel =
        planar ? sample
               : (out->format == cvfmtXrgb32 || out->format == cvfmtBgrx32 ? 4 : 3 * sample);
    // The four-byte formats copy their three colour bytes and keep the pad.
    const std::uint32_t pad = out->format == cvfmtXrgb32 ? 0 : out->format == cvfmtBgrx32 ? 3 : 4;
    auto* bytes = static_cast<std::uint8_t*>(out->pBuffer);
    const std::uint64_t rowBytes = std::uint64_t{width} * pixel;
    const std::uint64_t planeBytes = rowBytes * height;
    const auto copyRow = [&](std::uint32_t to, std::uint32_t from) {
        for (std::uint32_t plane = 0; plane < (planar ? 3u : 1u); ++plane) {
            std::uint8_t* d = bytes + plane * planeBytes + to * rowBytes;
            const std::uint8_t* s = bytes + plane * planeBytes + from * rowBytes;
            if (pad == 4) {
                std::copy(s, s + rowBytes, d);
                continue;
            }
            for (std::uint64_t i = 0; i < rowBytes; ++i)
                if (i % 4 != pad) d[i] = s[i];
        }
    };
    if (height % 2 == 1) copyRow(height - 1, height - 2);
    if (FirstMergedRow(*out) == 1) copyRow(0, 1);
}

}  // namespace orva::capture::bayer
