// The merge step of the bicubic kinds: the four enlarged planes into the
// output format.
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

template <typename O>
void Merge(const EnlargedPlanes& p, std::uint32_t pattern, Orva_Frame* out,
           const Placement& place) {
    O* target = static_cast<O*>(out->pBuffer);
    const std::uint32_t width = out->width, height = out->height;
    const std::uint64_t n = std::uint64_t{width} * height;
    const std::uint32_t top = out->bitDepth >= 16 ? 65535u : (1u << out->bitDepth) - 1;
    const std::uint8_t* next = kNextColumn[pattern & 3];
    const std::vector<std::uint16_t>* planes[4] = {&p.red, &p.blue, &p.greenRedRow,
                                                   &p.greenRedColumn};
    // Reads stay inside the planes: column x + 1 of the last column, and the
    // columns and rows that an odd output size has beyond them, are clamped.
    const auto read = [&](int plane, std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        const std::uint32_t cx = std::min(x + next[plane], p.width - 1);
        const std::uint32_t cy = std::min(y, p.height - 1);
        return (*planes[plane])[std::uint64_t{cy} * p.width + cx];
    };
    const bool rgb48 = out->format == cvfmtRgb48;
    const std::uint32_t firstRow = rgb48 && height > 1 ? 1 : 0;
    const std::uint32_t mergedRows = height % 2 == 1 && height > 1 ? height - 1 : height;
    for (std::uint32_t y = firstRow; y < mergedRows; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t r = std::min(read(0, x, y), top);
            const std::uint32_t b = std::min(read(1, x, y), top);
            const std::uint32_t g = std::min((read(2, x, y) + read(3, x, y)) >> 1, top);
            place.Put(target, n, std::uint64_t{y} * width + x, r, g, b);
        }
    }
    // Rows the merge does not reach are copies of their neighbours: row 0 of
    // RGB48 from row 1, and the last row of an odd height from the one above.
    const auto copyRow = [&](std::uint32_t to, std::uint32_t from) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint64_t s = std::uint64_t{from} * width + x;
            const std::uint64_t d = std::uint64_t{to} * width + x;
            if (place.planar) {
                for (int c = 0; c < 3; ++c) target[c * n + d] = target[c * n + s];
            } else {
                for (int c = 0; c < 3; ++c)
                    target[d * place.step + place.offset[c]] =
                        target[s * place.step + place.offset[c]];
            }
        }
    };
    if (mergedRows < height) copyRow(height - 1, height - 2);
    if (firstRow == 1) copyRow(0, 1);
}

}  // namespace

void MergeBicubicPlanes(const EnlargedPlanes& planes, std::uint32_t pattern, Orva_Frame* out,
                        const Placement& placement) {
    if (planes.width == 0 || planes.height == 0) return;
    if (placement.sixteen) {
        Merge<std::uint16_t>(planes, pattern, out, placement);
    } else {
        Merge<std::uint8_t>(planes, pattern, out, placement);
    }
}

}  // namespace orva::capture::bayer
