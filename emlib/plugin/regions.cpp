// Copying the regions of a frame the controller delivered into images: the
// plug-in's decode of one exposure and its unravel. The controller says
// where each region lies in its frame; a region is copied only when it lies
// inside that frame and fits its destination, so that a controller's answer
// never moves a copy outside either.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "emlib/core/core_internal.h"
#include "emlib/plugin/plugin_internal.h"

namespace orva::emlib::plugin {
namespace {

enum RegionEntry : int {
    kReadRegion = 168,
};

// A region as the controller reads it back: first row, first column, last
// row, last column, counted from 1.
enum RectValue : int { kFirstRow, kFirstColumn, kLastRow, kLastColumn, kRectValues };

struct Placement {
    std::uint64_t origin = 0;  // first pixel in the frame
    std::uint64_t columns = 0, rows = 0;
};

// Where region number (from 1) lies in a width x height frame; false when it
// is not read, has a zero binning, or reaches outside the frame.
bool Place(void* controller, i32 number, std::uint64_t width, std::uint64_t height,
           Placement* out) {
    i32 rect[kRectValues] = {};
    i32 sbin = 0, pbin = 0;
    if (CallEntry<i32>(controller, kReadRegion, 0, static_cast<i32*>(rect), &sbin, &pbin, number) ==
        0)
        return false;
    const i32 firstRow = rect[kFirstRow], firstColumn = rect[kFirstColumn];
    const i32 lastRow = rect[kLastRow], lastColumn = rect[kLastColumn];
    if (sbin <= 0 || pbin <= 0) return false;
    if (firstRow < 1 || firstColumn < 1 || lastRow < firstRow || lastColumn < firstColumn)
        return false;
    if (static_cast<std::uint64_t>(lastColumn) > width ||
        static_cast<std::uint64_t>(lastRow) > height)
        return false;
    const auto spanColumns = static_cast<std::uint64_t>(lastColumn - firstColumn + 1);
    const auto spanRows = static_cast<std::uint64_t>(lastRow - firstRow + 1);
    out->columns = spanColumns / static_cast<std::uint64_t>(sbin);
    out->rows = spanRows / static_cast<std::uint64_t>(pbin);
    out->origin = static_cast<std::uint64_t>(firstColumn - 1) +
                  static_cast<std::uint64_t>(firstRow - 1) * width;
    return true;
}

}  // namespace

u16 CopyRegions(void* controller, const u16* frame, u16 count, u16* const* images,
                const std::uint64_t* capacities, u16 failure) {
    const auto width = static_cast<std::uint64_t>(
        std::max<i32>(CallEntry<i32>(controller, kEntryFrameWidth, 0), 0));
    const auto height = static_cast<std::uint64_t>(
        std::max<i32>(CallEntry<i32>(controller, kEntryFrameHeight, 0), 0));
    // Every region is checked before any pixel moves.
    for (u16 i = 0; i < count; ++i) {
        Placement p;
        if (!Place(controller, i + 1, width, height, &p) || p.columns * p.rows > capacities[i])
            return failure;
    }
    for (u16 i = 0; i < count; ++i) {
        Placement p;
        Place(controller, i + 1, width, height, &p);
        if (images[i] == nullptr) continue;
        for (std::uint64_t r = 0; r < p.rows; ++r)
            std::memcpy(images[i] + r * p.columns, frame + p.origin + r * width,
                        p.columns * sizeof(u16));
    }
    return 0;
}

}  // namespace orva::emlib::plugin

using namespace orva::emlib;
using namespace orva::emlib::plugin;

rs_bool pi_decode_pixel_stream(i16 hcam, u16* frame, u16 image_count, u16** pixels,
                               const std::uint64_t* pixel_counts) {
    void* controller = core::KnownCamera(hcam) ? core::Entry(hcam).controller : nullptr;
    if (controller == nullptr) {
        core::SetError(C3_BAD_CONTROLLER);
        return 0;
    }
    if (image_count == 0) return 1;
    if (frame == nullptr || pixels == nullptr || pixel_counts == nullptr) {
        core::SetError(C0_NULL_POINTER);
        return 0;
    }
    if (const u16 code =
            CopyRegions(controller, frame, image_count, pixels, pixel_counts, C32_REGION_OFF_CCD)) {
        core::SetError(code);
        return 0;
    }
    return 1;
}

rs_bool pi_exp_unravel(i16 hcam, u16, void* pixel_stream, u16 rgn_total, rgn_type* rgn_array,
                       u16** out) {
    void* controller = core::KnownCamera(hcam) ? core::Entry(hcam).controller : nullptr;
    if (controller == nullptr) {
        core::SetError(C3_BAD_CONTROLLER);
        return 0;
    }
    CallEntry<i32>(controller, kEntryHalt, 0);
    CallEntry<i32>(controller, kEntryApply, 0);
    if (rgn_total == 0) return 1;
    if (pixel_stream == nullptr || rgn_array == nullptr || out == nullptr) {
        core::SetError(C0_NULL_POINTER);
        return 0;
    }
    // The caller sized each destination from its own region: that bounds the copy.
    static std::vector<std::uint64_t> capacities;
    capacities.assign(rgn_total, 0);
    for (u16 i = 0; i < rgn_total; ++i) {
        const rgn_type& g = rgn_array[i];
        if (g.sbin != 0 && g.pbin != 0 && g.s2 >= g.s1 && g.p2 >= g.p1)
            capacities[i] = static_cast<std::uint64_t>((g.s2 - g.s1 + 1) / g.sbin) *
                            static_cast<std::uint64_t>((g.p2 - g.p1 + 1) / g.pbin);
    }
    if (const u16 code = CopyRegions(controller, static_cast<const u16*>(pixel_stream), rgn_total,
                                     out, capacities.data(), C3_BAD_REGION)) {
        core::SetError(code);
        return 0;
    }
    return 1;
}
