// The Aldren model classes with behaviour of their own: the Ka, built as a
// Kc when it carries a 2-megapixel sensor, and the Ke.
#pragma once

#include <cstdint>

#include "childdriver/fwcamera/model_camera.h"

namespace CV {

class AldrenKa final : public TableModel<model::kAldrenKa> {
public:
    using TableModel::TableModel;
    // Model 13 with a 2-megapixel sensor (CCD models 46 and 53), else model 5.
    std::uint32_t ReturnMasqueradedModel() const override;
};

class AldrenKe final : public TableModel<model::kAldrenKe> {
public:
    using TableModel::TableModel;
    bool IsShutterCloseDelayAvailable() const override { return true; }
    // The Ke bins only symmetrically: a vertical binning request changes nothing.
    CameraStatus SetVerticalBinning(std::uint32_t) override { return kCamSuccess; }
};

}  // namespace CV
