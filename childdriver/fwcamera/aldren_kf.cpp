#include "childdriver/fwcamera/aldren_kf.h"

namespace CV {

std::uint32_t MirroredOrigin(std::uint32_t sensorExtent, std::uint32_t origin,
                             std::uint32_t extent) {
    if (extent == 0 || origin > sensorExtent || extent > sensorExtent - origin) return 0;
    return sensorExtent - origin - extent;
}

}  // namespace CV
