#include "childdriver/fwcamera/aldren_models.h"

#include <algorithm>
#include <array>

namespace CV {

namespace {

// CCD models of the 2-megapixel sensors that make an Aldren Ka an Aldren Kc.
constexpr std::array<std::uint32_t, 2> kTwoMegapixelSensors{46, 53};

}  // namespace

std::uint32_t AldrenKa::ReturnMasqueradedModel() const {
    const bool twoMegapixel = std::ranges::find(kTwoMegapixelSensors, GetCCDModel()) !=
                              kTwoMegapixelSensors.end();
    return twoMegapixel ? model::kAldrenKc : GetModel();
}

}  // namespace CV
