/*
 * Moves a selection onto the camera and works out which part of the delivered frame it covers.
 * SetupRegion sends the wanted region, reads back the one the camera settled on and has
 * FitMeasureRegion compare them, one axis at a time. BayerCells is a separate step that narrows
 * such a region to whole 2 x 2 cells.
 */
#include "capture/alg/measure_region.h"

#include <algorithm>

#include "capture/camera_session.h"

namespace orva::capture {

namespace {

struct Span {
    std::int64_t offset, length;
};

// If the camera starts later than wanted, the missed pixels come off the length: wanted 100,
// selection 50, got 104 and limit 48 give offset 0, length 46. If it starts earlier, the offset
// skips the surplus: got 96 and limit 64 give offset 4, length 50.
Span FitAxis(std::int64_t wanted, std::int64_t selection, std::int64_t got, std::int64_t limit) {
    Span s{};
    if (wanted < got) {
        s.offset = 0;
        s.length = selection + wanted - got;
    } else {
        s.offset = wanted - got;
        s.length = selection;
    }
    if (s.offset + s.length > limit) s.length = limit - s.offset;
    // An offset beyond the limit makes the length negative, which becomes an empty span.
    s.length = std::max<std::int64_t>(s.length, 0);
    return s;
}

}  // namespace

MeasureRegion FitMeasureRegion(std::int64_t wantedX, std::int64_t wantedY, std::int64_t selW,
                               std::int64_t selH, std::int64_t gotX, std::int64_t gotY,
                               std::int64_t gotW, std::int64_t gotH) {
    const Span x = FitAxis(wantedX, selW, gotX, gotW);
    const Span y = FitAxis(wantedY, selH, gotY, gotH);
    return MeasureRegion{x.offset, y.offset, x.length, y.length};
}

Orva_Err SetupRegion(Orva_Handle handle, Orva_Settings* settings, const PendingRoi& selection,
                     MeasureRegion* region) {
    std::uint32_t x0 = 0, y0 = 0;
    Orva_GetParam(settings, cvprmRoiX, &x0);
    Orva_GetParam(settings, cvprmRoiY, &y0);
    const std::int64_t wantedX = std::int64_t{selection.x} + x0;
    const std::int64_t wantedY = std::int64_t{selection.y} + y0;
    Orva_SetParam(settings, cvprmRoiX, static_cast<std::uint32_t>(wantedX));
    Orva_SetParam(settings, cvprmRoiY, static_cast<std::uint32_t>(wantedY));
    Orva_SetParam(settings, cvprmRoiWidth, selection.width);
    Orva_SetParam(settings, cvprmRoiHeight, selection.height);
    if (Orva_Err err = Orva_SendSettingsToCam(handle, settings)) return err;
    // The camera may adjust the request, so the region is computed from what it reports, not from
    // what was sent.
    if (Orva_Err err = Orva_ReadSettingsFromCam(handle, settings)) return err;
    std::uint32_t x1 = 0, y1 = 0, w1 = 0, h1 = 0;
    Orva_GetParam(settings, cvprmRoiX, &x1);
    Orva_GetParam(settings, cvprmRoiY, &y1);
    Orva_GetParam(settings, cvprmRoiWidth, &w1);
    Orva_GetParam(settings, cvprmRoiHeight, &h1);
    *region = FitMeasureRegion(wantedX, wantedY, selection.width, selection.height, x1, y1, w1, h1);
    return cverrSuccess;
}

MeasureRegion BayerCells(const MeasureRegion& region, std::uint32_t frameW, std::uint32_t frameH) {
    MeasureRegion r = region;
    const std::int64_t limitW = frameW & ~1u;
    const std::int64_t limitH = frameH & ~1u;
    r.x = (r.x + 1) & ~std::int64_t{1};
    r.y = (r.y + 1) & ~std::int64_t{1};
    r.width &= ~std::int64_t{1};
    r.height &= ~std::int64_t{1};
    // Limit and origin are both even, so the clamped width stays even: x 3, width 7 in a frame 9
    // wide become x 4, width 6, then 4.
    r.width = std::max<std::int64_t>(std::min(r.width, limitW - r.x), 0);
    r.height = std::max<std::int64_t>(std::min(r.height, limitH - r.y), 0);
    return r;
}

}  // namespace orva::capture
