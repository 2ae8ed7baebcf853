#include "sim/emcam/setup.h"

namespace orva::sim::emcam {

std::shared_ptr<EmCamera> AttachEmCamera(fw1394::Bus& bus, fw1394::NodeNumber n,
                                         EmCameraDescription description) {
    const fw1394::Speed speed = description.speed;
    auto camera = std::make_shared<EmCamera>(std::move(description));
    // Bound first, so a command that arrives at once finds its bus.
    camera->Bind(bus.shared_from_this(), n);
    if (bus.Attach(n, camera, speed) != fw1394::Status::Ok) return nullptr;
    return camera;
}

}  // namespace orva::sim::emcam
