// The deliverable's load and unload: the device layer's process attach and
// detach, with this layer's hooks installed first.
#include "emlib/core/core_internal.h"
#include "emlib/ddi/ddi_internal.h"
#include "platform/bus1394/default_bus.h"

namespace {

// Boots the process's simulated system (ORVA_SIM_CONFIG or the built-in
// default) with its EM cameras, once.
void StartDefaultSystem() { (void)orva::bus1394::DefaultBus(0); }

__attribute__((constructor)) void AttachLibrary() {
    orva::emlib::core::InstallDeviceLayerHooks();
    orva::emlib::core::SetBeforeEnumeration(&StartDefaultSystem);
    orva::emlib::ProcessAttach();
}

__attribute__((destructor)) void DetachLibrary() { orva::emlib::ProcessDetach(); }

}  // namespace
