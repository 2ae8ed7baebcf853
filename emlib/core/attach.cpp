// The deliverable's load and unload: the device layer's process attach and
// detach, with this layer's hooks installed first.
#include "emlib/core/core_internal.h"
#include "emlib/ddi/ddi_internal.h"

namespace {

__attribute__((constructor)) void AttachLibrary() {
    orva::emlib::core::InstallDeviceLayerHooks();
    orva::emlib::ProcessAttach();
}

__attribute__((destructor)) void DetachLibrary() { orva::emlib::ProcessDetach(); }

}  // namespace
