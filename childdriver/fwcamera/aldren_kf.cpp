/*
 * Translates the region of interest between the upright coordinates callers use and the mirrored
 * origin the camera stores when the sensor is read out turned. Reading and writing share the same
 * formula, sensor extent - origin - extent, which undoes itself when applied twice. Only the
 * origin is mirrored; width and height are passed on unchanged.
 */
#include "childdriver/fwcamera/aldren_kf.h"

namespace CV {

std::uint32_t MirroredOrigin(std::uint32_t sensorExtent, std::uint32_t origin,
                             std::uint32_t extent) {
    // The origin is compared before the subtraction so that the unsigned difference cannot wrap.
    // With a side of 1000, origin 100 and extent 300 give 600, and 600 mirrors back to 100. A
    // result of 0 is also valid, for a region ending at the far edge (700 + 300), so it does not
    // by itself signal an error.
    if (extent == 0 || origin > sensorExtent || extent > sensorExtent - origin) return 0;
    return sensorExtent - origin - extent;
}

namespace {

constexpr std::uint32_t kTurnedStreamingVersion = 2;
// The origin fields as the camera stores them; y is written as the whole
// lower half of its quadlet.
constexpr regmap::ControlField kStoredX = regmap::control::kRoiX;
constexpr regmap::ControlField kStoredY{4, regmap::kLow16};

}  // namespace

bool AldrenKf::IsTurned() const { return GetStreamingVersion() == kTurnedStreamingVersion; }

std::uint32_t AldrenKf::GetROIX() const {
    const std::uint32_t stored = TableModel::GetROIX();
    if (!IsTurned()) return stored;
    // The stored origin is mirrored with the current width, so the upright x changes when the
    // width changes and the stored origin does not.
    return MirroredOrigin(GetCCDWidth(), stored, GetROIWidth());
}

std::uint32_t AldrenKf::GetROIY() const {
    const std::uint32_t stored = TableModel::GetROIY();
    if (!IsTurned()) return stored;
    return MirroredOrigin(GetCCDHeight(), stored, GetROIHeight());
}

CameraStatus AldrenKf::StoreOrigin(regmap::ControlField field, std::uint32_t stored,
                                   std::uint32_t current) {
    // Compared with the stored value, not with the upright one the getters give.
    if (stored == current) return kCamSuccess;
    // Streaming is stopped only when a write will follow; an unchanged origin has already returned
    // above.
    if (const CameraStatus s = StopStreamingForChange()) return s;
    return WriteControlField(field, stored);
}

CameraStatus AldrenKf::SetROI(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                              std::uint32_t height) {
    if (!IsTurned()) return TableModel::SetROI(x, y, width, height);
    if (width == 0 || height == 0) return kCamOutOfRange;
    const std::uint32_t sensorWidth = GetCCDWidth();
    const std::uint32_t sensorHeight = GetCCDHeight();
    // Once this check has passed, the mirrored origins below cannot wrap under zero.
    if (x > sensorWidth || width > sensorWidth - x || y > sensorHeight ||
        height > sensorHeight - y) {
        return kCamOutOfRange;
    }
    // The origin is mirrored with the requested width, not the one still on the camera. Until
    // SetROIWidth has run, GetROIX combines the new origin with the old width, so the upright x is
    // right only after the whole sequence.
    if (const CameraStatus s =
            StoreOrigin(kStoredX, sensorWidth - x - width, TableModel::GetROIX())) {
        return s;
    }
    if (const CameraStatus s =
            StoreOrigin(kStoredY, sensorHeight - y - height, TableModel::GetROIY())) {
        return s;
    }
    if (const CameraStatus s = SetROIWidth(width)) return s;
    return SetROIHeight(height);
}

}  // namespace CV
