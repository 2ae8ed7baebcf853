// One simulated monochrome camera (model 13) alone on a bus, reached through
// the FireAPI stand-in and stepped one cycle at a time by its user: after
// each cycle the user waits until the transport has taken the packet in
// (every receive request holds one packet), so no packet is lost to a slow
// thread. Shared by the API's streaming tests and the frame-path benchmark.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/fireapi/fireapi_sim.h"
#include "platform/registry/registry.h"
#include "sim/orvacam/setup.h"

namespace CV::testing {

class SimStreamBus {
public:
    SimStreamBus(std::uint16_t width, std::uint16_t height, std::uint32_t frameGapCycles) {
        bus = host->AddAdapter(0x00E0A100000000A1ull, orva::sim::fw1394::Speed::S800);
        orva::sim::orvacam::CameraDescription d;
        d.width = width;
        d.height = height;
        d.frameGapCycles = frameGapCycles;
        gainDefault = d.gainDefault;
        sim = orva::sim::orvacam::AttachCamera(*bus, 0, d);
        installed = std::make_unique<orva::fireapi::setup::ScopedHost>(host);
    }

    // The driver's registry switches: the debug log on or off, and one
    // packet per receive request. False when the key cannot be made.
    static bool WriteDriverSwitches(bool logOn) {
        orva::reg::Key key;
        if (orva::reg::Key::Create(orva::reg::Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva", key) !=
            orva::reg::Status::Ok) {
            return false;
        }
        key.SetDword("outputEnabled", logOn ? 1 : 0);
        key.SetDword("MaxPacketsPerRequest", 1);
        return true;
    }

    // One bus cycle; then, while receiving() holds, waits until the
    // transport has queued a receive request again (a guard of two seconds
    // against a hang: a packet nobody takes in completes no request).
    void Step(const std::function<bool()>& receiving) {
        using orva::fireapi::setup::Call;
        const std::uint32_t before = orva::fireapi::setup::CallCount(Call::IsochQueue);
        bus->StepCycles(1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (receiving() && orva::fireapi::setup::CallCount(Call::IsochQueue) == before &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    }

    std::shared_ptr<orva::sim::fw1394::Host> host = std::make_shared<orva::sim::fw1394::Host>();
    std::shared_ptr<orva::sim::fw1394::Bus> bus;
    std::shared_ptr<orva::sim::orvacam::Camera> sim;
    std::unique_ptr<orva::fireapi::setup::ScopedHost> installed;
    std::uint32_t gainDefault = 0;
};

}  // namespace CV::testing
