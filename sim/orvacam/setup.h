// Putting simulated cameras on buses: the helpers a test uses to build its
// own setup, and the whole-setup description that the data-description file
// (config_file.h) and the built-in default are read into.
//
// A test with several cameras:
//
//   auto host = std::make_shared<fw1394::Host>();
//   auto bus0 = host->AddAdapter(0xA1);
//   auto bus1 = host->AddAdapter(0xA2);
//   CameraDescription kc;                    // defaults: model 13, 1392 x 1040
//   auto cam0 = AttachCamera(*bus0, 0, kc);
//   kc.serialIndex = 2; kc.model = 25;
//   auto cam1 = AttachCamera(*bus1, 3, kc);
//   AttachForeignNode(*bus0, 1);             // the host controller's own node
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/emcam/setup.h"
#include "sim/fw1394/host.h"
#include "sim/orvacam/camera.h"

namespace orva::sim::orvacam {

// Attaches a camera at node n; nullptr when the number is taken or invalid.
std::shared_ptr<Camera> AttachCamera(fw1394::Bus& bus, fw1394::NodeNumber n, CameraDescription description);

// Attaches a node with only a configuration ROM whose company id is not the
// maker's (a host controller's own node, another maker's device).
std::shared_ptr<fw1394::Node> AttachForeignNode(fw1394::Bus& bus, fw1394::NodeNumber n,
                                                std::uint32_t companyId = kForeignCompanyId,
                                                std::uint64_t guid = 0,
                                                fw1394::Speed speed = fw1394::Speed::S400);

struct AdapterSpec {
    std::uint64_t id = 0;
    fw1394::Speed speed = fw1394::Speed::S800;
    // The instance identifier of the host controller that carries the
    // adapter in the simulated device tree; empty: none (always seen).
    std::string host;
};
struct CameraSpec {
    std::size_t adapter = 0;  // index into SimConfig::adapters
    fw1394::NodeNumber node = 0;
    CameraDescription description;
    // Stream faults injected when the camera is built (key "fault"), so that
    // programs that reach the camera only through a driver can meet them.
    std::vector<FrameFault> faults;
    // Key "stream_log": a file the camera appends "start CHANNEL" or "stop"
    // to at each write of its stream control register, so that a test can
    // follow streaming in a program that reaches the camera through drivers.
    std::string streamLog;
};
struct ForeignSpec {
    std::size_t adapter = 0;
    fw1394::NodeNumber node = 0;
    std::uint32_t companyId = kForeignCompanyId;
    std::uint64_t guid = 0;  // 0: derived from company id, adapter and node
    fw1394::Speed speed = fw1394::Speed::S400;
    // The host adapter's own node: transactions other nodes start reach the
    // host through it (sim/fw1394 HostNode); the bus's host node.
    bool host = false;
};
struct EmCameraSpec {
    std::size_t adapter = 0;
    fw1394::NodeNumber node = 0;
    emcam::EmCameraDescription description;
};

struct SimConfig {
    std::vector<AdapterSpec> adapters;
    std::vector<CameraSpec> cameras;
    std::vector<ForeignSpec> foreign;
    std::vector<EmCameraSpec> emCameras;
};

struct SimSystem {
    std::shared_ptr<fw1394::Host> host;
    std::vector<std::shared_ptr<Camera>> cameras;  // in SimConfig order
    std::vector<std::shared_ptr<emcam::EmCamera>> emCameras;
};

// Builds the buses and nodes; false with a message when the setup cannot be
// built (more than ten adapters, a node number taken twice, ...).
bool BuildSystem(const SimConfig& config, SimSystem& out, std::string& error);

// The built-in default: one adapter with one camera of a common model
// (model 13, 1392 x 1040 monochrome, 12 bits, S400) at node 0, the host
// controller's own node (foreign company id) at node 1 and an EM camera
// (served by its kernel driver, so FireAPI does not see it) at node 2.
SimConfig DefaultConfig();

}  // namespace orva::sim::orvacam
