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

class AldrenKf final : public TableModel<model::kAldrenKf> {
public:
    using TableModel::TableModel;
};

}  // namespace CV
