/*
 * Turns a setup description into a host with buses and attached nodes. BuildSystem adds the
 * adapters first, because cameras, foreign nodes and EM cameras then find their bus by adapter
 * index. Each node goes through an attach helper whose null result becomes an error message. The
 * system is assembled in a local object and handed over only when everything has succeeded.
 */
#include "sim/orvacam/setup.h"

#include "sim/fw1394/host_node.h"

namespace orva::sim::orvacam {

using fw1394::NodeNumber;
using fw1394::Speed;

std::shared_ptr<Camera> AttachCamera(fw1394::Bus& bus, NodeNumber n, CameraDescription description) {
    // Read before the description is moved into the camera, since the bus needs the speed
    // afterwards.
    const Speed speed = description.speed;
    auto camera = std::make_shared<Camera>(std::move(description));
    if (bus.Attach(n, camera, speed) != fw1394::Status::Ok) return nullptr;
    // The camera stores the action, so a strong pointer to itself would keep it alive for good.
    // The weak bus pointer works only for a bus owned by a shared_ptr; otherwise lock() gives null
    // and unplugging does nothing.
    std::weak_ptr<fw1394::Bus> weakBus = bus.weak_from_this();
    std::weak_ptr<Camera> weakCamera = camera;
    camera->SetUnplugAction([weakBus, weakCamera, n] {
        auto b = weakBus.lock();
        // Only while it still sits at that number.
        if (b && b->NodeAt(n) == weakCamera.lock()) b->Detach(n);
    });
    return camera;
}

std::shared_ptr<fw1394::Node> AttachForeignNode(fw1394::Bus& bus, NodeNumber n, std::uint32_t companyId,
                                                std::uint64_t guid, Speed speed) {
    // The fallback GUID puts the company id in the top 24 bits: company 0x123456 at node 1 gives
    // 0x1234560000000F01. The adapter is not part of it, so equal nodes on two buses get equal
    // GUIDs here.
    if (guid == 0) guid = (std::uint64_t{companyId & 0xFFFFFF} << 40) | (0xF00u + n);
    auto node = std::make_shared<fw1394::RomOnlyNode>(fw1394::ConfigRom::Make(companyId, guid, speed));
    return bus.Attach(n, node, speed) == fw1394::Status::Ok ? node : nullptr;
}

// Stops at the first failure with error set and leaves out as it was. On success error is not
// touched, so callers go by the return value.
bool BuildSystem(const SimConfig& config, SimSystem& out, std::string& error) {
    SimSystem system;
    system.host = std::make_shared<fw1394::Host>();
    for (const AdapterSpec& a : config.adapters) {
        if (!system.host->AddAdapter(a.id, a.speed)) {
            error = "adapter " + std::to_string(a.id) + ": more than ten adapters or the id is used twice";
            return false;
        }
    }
    // The adapter argument is the position in config.adapters, not the adapter's id. A null result
    // has already filled in error, so the callers just return false.
    auto busFor = [&](std::size_t adapter, NodeNumber node, const char* what) -> std::shared_ptr<fw1394::Bus> {
        auto bus = system.host->BusAt(adapter);
        if (!bus) error = std::string(what) + " at node " + std::to_string(node) + ": no adapter " + std::to_string(adapter);
        return bus;
    };
    for (const CameraSpec& c : config.cameras) {
        auto bus = busFor(c.adapter, c.node, "camera");
        if (!bus) return false;
        auto camera = AttachCamera(*bus, c.node, c.description);
        if (!camera) {
            error = "camera at node " + std::to_string(c.node) + ": node number taken or above 62";
            return false;
        }
        // Faults and the stream log are set before the caller gets the system, so they are in
        // place when a driver first reaches the camera.
        for (const FrameFault& fault : c.faults) camera->InjectFrameFault(fault);
        if (!c.streamLog.empty()) camera->SetStreamLog(c.streamLog);
        system.cameras.push_back(std::move(camera));
    }
    for (const ForeignSpec& f : config.foreign) {
        auto bus = busFor(f.adapter, f.node, "foreign node");
        if (!bus) return false;
        // Unlike the fallback in AttachForeignNode, this one includes the adapter: adapter 1, node
        // 3 ends in 0x103, so equal node numbers on different buses stay apart.
        std::uint64_t guid = f.guid ? f.guid : (std::uint64_t{f.companyId & 0xFFFFFF} << 40) | (f.adapter << 8) | f.node;
        const bool attached =
            f.host ? fw1394::AttachHostNode(*bus, f.node,
                                            fw1394::ConfigRom::Make(f.companyId, guid, f.speed),
                                            f.speed) != nullptr
                   : AttachForeignNode(*bus, f.node, f.companyId, guid, f.speed) != nullptr;
        if (!attached) {
            error = "foreign node " + std::to_string(f.node) + ": node number taken or above 62";
            return false;
        }
    }
    for (const EmCameraSpec& e : config.emCameras) {
        auto bus = busFor(e.adapter, e.node, "EM camera");
        if (!bus) return false;
        auto camera = emcam::AttachEmCamera(*bus, e.node, e.description);
        if (!camera) {
            error =
                "EM camera at node " + std::to_string(e.node) + ": node number taken or above 62";
            return false;
        }
        system.emCameras.push_back(std::move(camera));
    }
    out = std::move(system);
    return true;
}

// The three nodes share adapter index 0 and need different numbers, or BuildSystem would refuse
// the default. The host node uses the adapter's id as its GUID.
SimConfig DefaultConfig() {
    SimConfig config;
    config.adapters.push_back(AdapterSpec{0x00E0A1000000D001ull, Speed::S800});
    config.cameras.push_back(CameraSpec{0, 0, CameraDescription{}});
    config.foreign.push_back(
        ForeignSpec{0, 1, kForeignCompanyId, 0x00E0A1000000D001ull, Speed::S800, true});
    config.emCameras.push_back(EmCameraSpec{0, 2, emcam::EmCameraDescription{}});
    return config;
}

}  // namespace orva::sim::orvacam
