// Table cameras of the fake EM child that the end-to-end programs find beside
// them: the fake's state, kept loaded so it outlives the layer's loads and
// releases, and a camera description to serve.
#pragma once

#include <cstdint>

#include "sim/fakechild/fake_camera_control.h"

namespace orva::capture::testing {

fakechild::CameraState& FakeState();
// Marks a parameter supported with a value (also its default) and a range.
void Support(fakechild::TableCamera& c, std::uint32_t slot, std::uint64_t value,
             std::uint64_t minimum = 0, std::uint64_t maximum = 0);
// A table camera of a type, with a 1000 x 1000 16-bit monochrome sensor.
fakechild::TableCamera Camera(std::uint32_t type, std::uint32_t uniqueId);

}  // namespace orva::capture::testing
