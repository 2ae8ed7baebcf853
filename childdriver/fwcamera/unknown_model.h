// The class of every model code without a class of its own. It answers as
// the most common camera and says on the console that the model is unknown.
#pragma once

#include "childdriver/fwcamera/model_camera.h"

namespace CV {

class Unknown final : public ModelCamera {
public:
    explicit Unknown(const HALCamera& camera) : ModelCamera(camera, TraitsOf(model::kUnknown)) {}

    void GetSymmetricalBinningModes(std::vector<std::uint32_t>& modes) const override;
    std::int32_t GetAnalogBoardType() const override;
};

}  // namespace CV
