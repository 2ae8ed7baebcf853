// The common base of the model classes: a FireWire camera that answers its
// model text, symmetrical binning modes, analog board type and the other
// table-driven differences from its row of the model table.
#pragma once

#include <cstdint>
#include <vector>

#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/fwcamera/model_traits.h"

namespace CV {

class ModelCamera : public CorvantaFWCamera {
public:
    ModelCamera(const HALCamera& camera, const ModelTraits& traits)
        : CorvantaFWCamera(camera), m_traits(traits) {}

    const char* GetCameraModelString() const override { return m_traits.text; }
    void GetSymmetricalBinningModes(std::vector<std::uint32_t>& modes) const override;
    std::int32_t GetAnalogBoardType() const override;
    void GetReadoutFrequencyModes(std::vector<float>& modes) const override;
    void GetTriggerModes(std::vector<std::uint32_t>& modes) const override;
    std::uint16_t GetTagCode() const override { return m_traits.tagCode; }
    bool IsRGBFilterSupported() const override {
        return m_traits.rgbFilterPossible && CorvantaFWCamera::IsRGBFilterSupported();
    }

    const ModelTraits& Traits() const { return m_traits; }

protected:
    // Firmware and the binning-8 switch (configuration 2.2 and its flag).
    BinningFacts CurrentBinningFacts() const;

private:
    const ModelTraits& m_traits;
};

// A model class that differs from the FireWire camera only by its row.
template <std::uint32_t Code>
class TableModel : public ModelCamera {
public:
    explicit TableModel(const HALCamera& camera) : ModelCamera(camera, TraitsOf(Code)) {}
};

}  // namespace CV
