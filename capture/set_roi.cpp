// The region of interest, given relative to the current region.
#include <algorithm>
#include <cstdint>

#include "capture/camera_session.h"
#include "capture/rounding.h"

namespace orva::capture {

// Replaces the region in the working settings. x and y count from the current region's origin, so
// successive calls narrow it further, while a width or height of 0 selects the whole sensor. The
// current region is read first, x is mirrored where the readout needs it, the origins are added,
// format 1 is aligned, and the four words are stored last.
Orva_Err CCameraSession::SetRoi(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                std::uint32_t height) {
    Orva_Settings* s = &working_.settings;
    std::uint32_t x0 = 0, y0 = 0, w0 = 0, h0 = 0;
    for (auto [key, out] : {std::pair{cvprmRoiX, &x0}, std::pair{cvprmRoiY, &y0},
                            std::pair{cvprmRoiWidth, &w0}, std::pair{cvprmRoiHeight, &h0}}) {
        if (const Orva_Err err = Orva_GetParam(s, key, out); err != cverrSuccess) return err;
    }

    // The EM camera's readout port 1 reads the sensor mirrored: x counts from
    // the right of the current region. Computed signed and kept inside the
    // region, as a host may hand in a rectangle reaching past it.
    std::uint32_t port = 0;
    if (CameraType() == kTypeEm && Orva_GetParam(s, cvprmReadoutPort, &port) == cverrSuccess &&
        port == 1) {
        // In a region 1000 wide, x 100 with width 200 becomes 700. An x of 900 would give -100 and
        // is held at 0.
        const std::int64_t mirrored = std::int64_t{w0} - x - width;
        const std::int64_t room = std::max<std::int64_t>(0, std::int64_t{w0} - width);
        x = static_cast<std::uint32_t>(std::clamp<std::int64_t>(mirrored, 0, room));
    }

    // Added in 64 bits so that a large x or y cannot wrap.
    std::uint64_t rx = std::uint64_t{x} + x0;
    std::uint64_t ry = std::uint64_t{y} + y0;
    std::uint64_t rw = width;
    std::uint64_t rh = height;
    if (width != 0 && height != 0 && working_.format == 1) {
        // The size grows by what the origin moves down, so the requested area stays covered: x 5
        // with width 7 becomes 4 and 8 when the step is 2.
        const std::uint64_t dx = rx & 1;
        const std::uint64_t dy = ry & 1;
        rx -= dx;
        ry -= dy;
        const std::uint64_t step = CameraType() == kTypeVantrel ? 2u * vantrelBinning_ : 2u;
        rw = RoundUpTo(rw + dx, step);
        rh = RoundUpTo(rh + dy, step);
    }
    if (width == 0 || height == 0) {
        std::uint32_t ccdWidth = 0, ccdHeight = 0;
        if (const Orva_Err err = Orva_GetInfo(handle_, cvinfCcdWidth, &ccdWidth); err != cverrSuccess)
            return err;
        if (const Orva_Err err = Orva_GetInfo(handle_, cvinfCcdHeight, &ccdHeight);
            err != cverrSuccess)
            return err;
        // The whole sensor starts at its own origin, so the offsets added above are dropped.
        rx = 0;
        ry = 0;
        rw = ccdWidth & ~3u;
        rh = ccdHeight & ~1u;
    }
    // A value past 32 bits is stored as the largest word, not wrapped into a small one.
    const auto word = [](std::uint64_t v) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFFu));
    };
    Orva_Err result = cverrSuccess;
    for (auto [key, value] : {std::pair{cvprmRoiX, rx}, std::pair{cvprmRoiY, ry},
                              std::pair{cvprmRoiWidth, rw}, std::pair{cvprmRoiHeight, rh}}) {
        result = Orva_SetParam(s, key, word(value));
    }
    return result;
}

}  // namespace orva::capture
