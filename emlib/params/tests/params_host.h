// The host of the parameter suites: a started library with camera 0 of a
// given description open, and the commands it sent from a mark on.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emlib/core/tests/core_host.h"
#include "emlib/cvemcam.h"

namespace orva::emlib::testing {

using sim::emcam::EmCameraDescription;
using sim::emcam::IoPort;
using sim::emcam::SpeedEntry;

// Capability bits of the first two capability bytes.
inline constexpr std::uint8_t kCapAdcOffset = 0x01, kCapColour = 0x02, kCapAccumulation = 0x04,
                              kCapExpRes = 0x08, kCapIo = 0x10, kCapAlphaSerial = 0x40;
inline constexpr std::uint8_t kCapEmGain = 0x01, kCapAlphaFirmware = 0x02, kCapFlash = 0x04;

inline EmCameraDescription WithCapabilities(std::uint8_t first, std::uint8_t second) {
    EmCameraDescription d;
    d.capabilities = {first, second, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    return d;
}

class ParamCamera {
public:
    explicit ParamCamera(EmCameraDescription d = {}) : host({d}) {
        started = pl_kelbo_init() == 1;
        char name[] = "CvEMFWCam00";
        opened = started && pl_cam_open(name, &h, 0) == 1;
        Mark();
    }

    // Forgets the commands sent so far.
    void Mark() { seen_ = host.Commands().size(); }
    // The commands sent since the mark.
    std::vector<Bytes> Sent() {
        auto all = host.Commands();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())), all.end()};
    }
    sim::emcam::EmCamera& Camera() { return host.Camera(0); }

    CoreHost host;
    bool started = false;
    bool opened = false;
    i16 h = -1;

private:
    std::size_t seen_ = 0;
};

inline const auto& kParamSpace = TestNamespace();

}  // namespace orva::emlib::testing
