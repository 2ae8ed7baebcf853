// The measuring region of the auto-expose and white-balance jobs: the user's
// selection sent to the camera as its region of interest, and the part of
// the frame the camera then delivers that the selection covers.
#pragma once

#include <cstdint>

#include "childdriver/orva_api.h"

namespace orva::capture {

struct PendingRoi;

// A region inside a grabbed frame. Widths stay signed while they are worked
// out, so a camera that moved the region cannot wrap them.
struct MeasureRegion {
    std::int64_t x = 0, y = 0, width = 0, height = 0;
    // Thinner than 4 pixels either way: too small to measure.
    bool TooSmall() const { return width < 4 || height < 4; }
};

// The region of a selection of size selW x selH whose wanted origin in
// sensor coordinates is (wantedX, wantedY), once the camera has answered
// with its own region (gotX, gotY, gotW, gotH). The result lies inside
// 0 .. gotW x 0 .. gotH; an empty overlap gives a zero width or height.
MeasureRegion FitMeasureRegion(std::int64_t wantedX, std::int64_t wantedY, std::int64_t selW,
                               std::int64_t selH, std::int64_t gotX, std::int64_t gotY,
                               std::int64_t gotW, std::int64_t gotH);

// Sends the selection (relative to the settings' current region) to the
// camera as its region and reads back what the camera took; the measuring
// region follows. An API error is returned and leaves region untouched.
Orva_Err SetupRegion(Orva_Handle handle, Orva_Settings* settings, const PendingRoi& selection,
                     MeasureRegion* region);

// Rounds a region for a Bayer frame: origin up to even, size down to even,
// and kept inside a frame of frameW x frameH (itself cut to even sizes).
MeasureRegion BayerCells(const MeasureRegion& region, std::uint32_t frameW, std::uint32_t frameH);

}  // namespace orva::capture
