#include "childdriver/fwcamera/unknown_model.h"

#include <cstdio>

namespace CV {

void Unknown::GetSymmetricalBinningModes(std::vector<std::uint32_t>& modes) const {
    std::printf("GetSymmetricalBinningModes() - unkown camera type being used\n");
    ModelCamera::GetSymmetricalBinningModes(modes);
}

std::int32_t Unknown::GetAnalogBoardType() const {
    std::printf("GetAnalogBoardType() - unkown camera type being used\n");
    return ModelCamera::GetAnalogBoardType();
}

}  // namespace CV
