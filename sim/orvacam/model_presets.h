// One data description per camera model class of the driver, so that each
// class can run against a simulated camera of its own. A preset is named after
// the class it is built as; "Unknown" is a model code without a class.
//
// Each preset picks the facts its class decides on: firmware for the board
// type and binning lists, the binning-8 flag, the streaming version (the
// turned read-out of the Aldren Kf), the hardware profile and direct gain and
// offset registers of the Brevik Rb, the intensifier code range, the RTV
// registers of the Vantrel.
#pragma once

#include <span>
#include <string_view>

#include "sim/orvacam/description.h"

namespace orva::sim::orvacam {

struct ModelPreset {
    std::string_view name;
    CameraDescription description;
};

// Every preset, in model-code order, "Unknown" last.
std::span<const ModelPreset> ModelPresets();

// The preset of that name; nullptr when there is none.
const CameraDescription* FindModelPreset(std::string_view name);

}  // namespace orva::sim::orvacam
