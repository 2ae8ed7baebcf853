// The Aldren Intensified: a camera with an image intensifier whose DAC code
// (control quadlet 18 bits 4-15) has a gain model of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "childdriver/fwcamera/intensifier_gain_model.h"
#include "childdriver/fwcamera/model_camera.h"

namespace CV {

class AldrenIntensified final : public TableModel<model::kAldrenIntensified> {
public:
    using TableModel::TableModel;

    bool IsIntensifierAvailable() const override { return true; }
    bool IsTriggerDelayAvialable() const override { return true; }

    // Creates the intensifier gain model for the camera's code range; 2 when
    // the range is empty or reversed or its limits do not fit.
    CameraStatus SetupNormalizedIntensifiedGain() override;

    // Intensifier DAC code limits: configuration quadlet 34 bits 20-31 and 4-15.
    std::uint32_t GetIntensifierGainMin() const { return m_info.intensifierGainMin; }
    std::uint32_t GetIntensifierGainMax() const { return m_info.intensifierGainMax; }
    // The code converted back from GetNormalizedIntensifierGain through the
    // camera's gain model; 0 when that model has no code conversion.
    std::uint32_t GetIntensifierGain() const;

    // The camera gain model's normalized dB of the intensifier code,
    // sign-extended; 0 when the model has no code conversion.
    std::uint64_t GetNormalizedIntensifierGain() const;
    // Limits, resolution and figures of the intensifier model; 0 before set-up.
    std::uint32_t GetNormalizedIntensifierGainMin() const override;  // saturated to 32 bits
    std::uint64_t GetNormalizedIntensifierGainMin64() const;
    std::uint64_t GetNormalizedIntensifierGainMax() const;
    std::int32_t GetNormalizedIntensifierGaindB() const;
    std::int32_t GetNormalizedIntensifierGaindBMin() const;
    std::int32_t GetNormalizedIntensifierGaindBMax() const;
    std::uint32_t GetNormalizedIntensifierGaindBResolution() const;
    std::int32_t GetNormalizedIntensifierGainSignificantFigures() const;

    // Snaps and clamps the value (1,000,000 = 1.0), converts it to a code and
    // writes the code; 3 when the conversion fails or the code does not fit
    // the field, 2 before the model is set up.
    CameraStatus SetNormalizedIntensifierGain(std::uint64_t value);
    CameraStatus SetNormalizedIntensifierGain(std::uint32_t value) override {
        return SetNormalizedIntensifierGain(std::uint64_t{value});
    }

private:
    std::uint32_t IntensifierCode() const;

    // Created by the set-up of the normalized intensifier gain.
    std::unique_ptr<IntensifierGainModel> m_intensifier;
};

}  // namespace CV
