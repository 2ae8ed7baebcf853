/*
 * Finds where a colour format keeps its samples by a linear search of a small constant table.
 */
#include "childdriver/filters/colour_layout.h"

#include <array>

#include "childdriver/image/image_enums.h"

namespace CV {

namespace {

// Filler example: cvfmtXrgb32 has its colours at 1, 2 and 3, so FillerPosition gives 0.
constexpr std::array<ColourLayout, 8> kLayouts = {{
    // format          bytes step  red green blue
    {cvfmtRgbPlane8,   1,    1,    0,  1,    2},
    {cvfmtRgbPlane16,  2,    1,    0,  1,    2},
    {cvfmtBgr24,       1,    3,    2,  1,    0},
    {cvfmtXrgb32,      1,    4,    1,  2,    3},
    {cvfmtRgb48,       2,    3,    0,  1,    2},
    {cvfmtBgrx32,      1,    4,    2,  1,    0},
    {cvfmtRgb24,       1,    3,    0,  1,    2},
    {cvfmtRgbx32,      1,    4,    0,  1,    2},
}};

}  // namespace

const ColourLayout* ColourLayoutOf(std::uint32_t format) {
    for (const ColourLayout& layout : kLayouts) {
        // Points into the static table, so callers must not free it.
        if (layout.format == format) return &layout;
    }
    return nullptr;
}

}  // namespace CV
