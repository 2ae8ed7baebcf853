// The Aldren Kf. With streaming version 2 its sensor is read out turned by
// 180 degrees, so the region of interest is kept mirrored on the camera.
#pragma once

#include <cstdint>

#include "childdriver/fwcamera/model_camera.h"

namespace CV {

// Origin of a region of `extent` pixels mirrored across a sensor side of
// `sensorExtent` pixels; 0 for an empty region and for a region that does
// not fit on the sensor.
std::uint32_t MirroredOrigin(std::uint32_t sensorExtent, std::uint32_t origin,
                             std::uint32_t extent);

// With streaming version 2 the camera holds the region's origin mirrored
// (sensor extent - origin - extent); the getters and SetROI turn it back, so
// callers see the upright region. Other streaming versions behave as the
// FireWire camera.
class AldrenKf final : public TableModel<model::kAldrenKf> {
public:
    using TableModel::TableModel;
    std::uint32_t GetROIX() const override;
    std::uint32_t GetROIY() const override;
    // Width or height 0 gives 3, and so does a region that does not fit on
    // the sensor (its mirrored origin would lie before the sensor's start).
    CameraStatus SetROI(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                        std::uint32_t height) override;

private:
    bool IsTurned() const;
    // Writes a stored origin field unless it holds that value already.
    CameraStatus StoreOrigin(regmap::ControlField field, std::uint32_t stored,
                             std::uint32_t current);
};

}  // namespace CV
