// The Aldren Intensified: a camera with an image intensifier whose gain has a
// gain model of its own.
#pragma once

#include <memory>

#include "childdriver/fwcamera/intensifier_gain_model.h"
#include "childdriver/fwcamera/model_camera.h"

namespace CV {

class AldrenIntensified final : public TableModel<model::kAldrenIntensified> {
public:
    using TableModel::TableModel;

    // Intensifier DAC code limits: configuration quadlet 34 bits 20-31 and 4-15.
    std::uint32_t GetIntensifierGainMin() const { return m_info.intensifierGainMin; }
    std::uint32_t GetIntensifierGainMax() const { return m_info.intensifierGainMax; }
    bool IsIntensifierAvailable() const { return true; }
    bool IsTriggerDelayAvialable() const { return true; }

private:
    // Created by the set-up of the normalized intensifier gain.
    std::unique_ptr<IntensifierGainModel> m_intensifier;
};

}  // namespace CV
