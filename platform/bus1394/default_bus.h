// The process-wide 1394 buses: one bus driver per adapter of the process's
// simulated host, the host FireAPI uses (built from ORVA_SIM_CONFIG or the
// built-in default on first use, or installed by a test with
// fireapi::setup::ScopedHost before the system boots). Linking
// orva_bus1394_default registers them with the process-wide system of
// platform/wdm; tests that build their own system use Bus1394::Factories.
#pragma once

#include <cstddef>

#include "platform/bus1394/bus1394.h"

namespace orva::bus1394 {

// Boots the process-wide system when it is not up yet and returns the bus
// driver of the host's adapter at `index` (in the host's order), or null when
// the host has no such adapter.
Bus1394* DefaultBus(std::size_t index);

}  // namespace orva::bus1394
