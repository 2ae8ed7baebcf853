// The device enumerations behind the switcher's decisions: host controllers
// of a setup class, the hosts of legacy-driver cameras (one entry per camera)
// and the FireAPI controllers. Lists hold at most kMaxListed identifiers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/devinst/devinst.h"

namespace orva::switcher {

inline constexpr std::size_t kMaxListed = 10;

// The interface of the legacy camera kernel driver.
inline constexpr devinst::Guid kLegacyCameraInterface{
    0x76E0DDAD, 0xCE5E, 0x445C, {0x9C, 0xFD, 0xA1, 0x70, 0x36, 0xEA, 0x2E, 0x42}};
// The setup classes of FireAPI host controllers and of the system's 1394 ones.
inline constexpr devinst::Guid kFireApiClass{
    0x67213B1B, 0x1F96, 0x4CA7, {0x88, 0x5B, 0x2A, 0x47, 0x2B, 0xDB, 0x0A, 0x4F}};
inline constexpr devinst::Guid kSystem1394Class{
    0x6BDD1FC1, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};

struct DeviceList {
    std::vector<std::string> ids;
    // False when the enumeration failed with anything but the end of the
    // items; the entries gathered before stay.
    bool complete = true;
};

// The present devices of a setup class; 0 when the enumeration cannot be made.
struct DeviceCount {
    std::uint32_t count = 0;
    bool complete = true;
};
DeviceCount CountClassDevices(const devinst::Guid& setupClass);

// One entry per present legacy camera: the identifier of its parent.
DeviceList ListLegacyCameraHosts();
// One entry per present FireAPI controller: its own identifier.
DeviceList ListFireApiControllers();

}  // namespace orva::switcher
