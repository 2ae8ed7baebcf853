// A small function driver for the 1394 bus tests: it attaches to the PDO of
// an EM camera, passes every request down, registers a device interface (so
// a test can hold a handle) and counts the Plug and Play removals it sees.
// Tests send IRBs through its stack with SendIrb. Test support only.
#pragma once

#include <cstdint>

#include "platform/bus1394/irb.h"
#include "platform/wdm/system.h"
#include "platform/wdm/wdm.h"

namespace orva::bus1394::testing {

// {3F0C2B7E-5D1A-4E8B-9C47-6A2D8E1F0B53}
inline constexpr wdm::GUID kTestInterface{
    0x3F0C2B7E, 0x5D1A, 0x4E8B, {0x9C, 0x47, 0x6A, 0x2D, 0x8E, 0x1F, 0x0B, 0x53}};

const wdm::DriverRegistration& TestDriver();

// Removals the driver saw since the last reset of the counters.
struct Removals {
    int surprise = 0;
    int removed = 0;
};
Removals SeenRemovals();
void ResetRemovals();

// Sends an IRB to the top of device's stack at PASSIVE_LEVEL and waits for it.
wdm::NTSTATUS SendIrb(wdm::PDEVICE_OBJECT device, wdm::IRB& irb);

}  // namespace orva::bus1394::testing
