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
    std::uint32_t GetIntensifierGainMin() const override { return m_info.intensifierGainMin; }
    std::uint32_t GetIntensifierGainMax() const override { return m_info.intensifierGainMax; }
    // The code converted back from GetNormalizedIntensifierGain through the
    // camera's gain model; 0 when that model has no code conversion.
    std::uint32_t GetIntensifierGain() const override;

    // The camera gain model's normalized dB of the intensifier code,
    // sign-extended to 64 bits; 0 when the model has no code conversion. The
    // 32-bit override gives its low half.
    std::uint64_t GetNormalizedIntensifierGain64() const;
    std::uint32_t GetNormalizedIntensifierGain() const override {
        return static_cast<std::uint32_t>(GetNormalizedIntensifierGain64());
    }
    // Limits, resolution and figures of the intensifier model; 0 before
    // set-up. The normalized limits are 64-bit values (1,000,000 = 1.0); the
    // 32-bit overrides saturate them.
    std::uint64_t GetNormalizedIntensifierGainMin64() const;
    std::uint64_t GetNormalizedIntensifierGainMax64() const;
    std::uint32_t GetNormalizedIntensifierGainMin() const override;
    std::uint32_t GetNormalizedIntensifierGainMax() const override;
    std::int32_t GetNormalizedIntensifierGaindB() const override;
    std::int32_t GetNormalizedIntensifierGaindBMin() const override;
    std::int32_t GetNormalizedIntensifierGaindBMax() const override;
    std::int32_t GetNormalizedIntensifierGaindBResolution() const override;
    std::int32_t GetNormalizedIntensifierGainSignificantFigures() const override;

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
