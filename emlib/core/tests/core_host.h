// The host of the public layer's suites: the device layer's host with this
// layer's hooks, the library stopped and every open mark cleared at the end,
// and the log of the camera's commands as byte strings.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "emlib/core/core_internal.h"
#include "emlib/cvemcam.h"
#include "emlib/tests/em_host_fixture.h"
#include "platform/shm/shared_memory.h"

namespace orva::emlib::testing {

class CoreHost : public EmHost {
public:
    explicit CoreHost(std::vector<sim::emcam::EmCameraDescription> cameras = Cameras(1),
                      bus1394::Settings settings = {})
        : EmHost(std::move(cameras), settings) {
        core::InstallDeviceLayerHooks();
    }
    ~CoreHost() {
        if (core::Initialised()) {
            for (i16 i = 0; i < core::CameraCount(); ++i)
                if (core::Entry(i).openFlag != 0) pl_cam_close(i);
            pl_kelbo_uninit();
        }
        for (i16 i = 0; i < core::kMaxCameras; ++i) core::SetOpenMark(i, false);
    }

    // Returns once camera hcam has answered a read, so every command sent to
    // it before is in the camera's log (a command without a reply returns
    // before the camera has taken it). Not for use during an acquisition,
    // which a command other than the start stops.
    static bool Sync(i16 hcam) {
        u8 read[] = {0x26, 0x07, 0x28, 0x00, 0x02};
        u8 reply[8] = {};
        return pm_cam_write_read(hcam, core::kHostCommands, sizeof read, read, reply) == 1;
    }

    // The class-0x3F commands camera i received, oldest first, without the
    // class byte and length word the command area starts with.
    std::vector<Bytes> Commands(int i = 0) {
        std::vector<Bytes> out;
        for (const auto& entry : Camera(i).Log())
            if (!entry.bridge && entry.bytes.size() >= 3 && entry.bytes[0] == core::kHostCommands)
                out.emplace_back(entry.bytes.begin() + 3, entry.bytes.end());
        return out;
    }
};

// Keeps this program's shared objects apart from other programs'.
inline shm::ScopedNamespace& TestNamespace() {
    static shm::ScopedNamespace space("emcore-test-" + std::to_string(::getpid()));
    return space;
}

}  // namespace orva::emlib::testing
