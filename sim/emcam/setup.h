// Putting an EM camera on a simulated bus.
#pragma once

#include <memory>

#include "sim/emcam/camera.h"

namespace orva::sim::emcam {

// Attaches a camera built from the description at node n and binds it there;
// nullptr when the number is taken or invalid.
std::shared_ptr<EmCamera> AttachEmCamera(fw1394::Bus& bus, fw1394::NodeNumber n,
                                         EmCameraDescription description);

}  // namespace orva::sim::emcam
