// A folder laid out as an installation of the layer: a copy of
// libOrvaDriver.so beside the child drivers a test chooses (the real FireWire
// child or fake children), loaded from there as an application would.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/testing/temp_dir.h"
#include "sim/fakechild/fake_child_control.h"

namespace orva::mgmt::testing {

// What lies in a child's slot of the folder.
enum class ChildLib {
    None,   // no library
    Real,   // the real FireWire child driver (slot 1 only)
    Full,   // a fake exporting the whole API
    Bare,   // a fake exporting only load, release, list and open
    Empty,  // a fake exporting none of the API
};

struct ChildSet {
    ChildLib fireWire = ChildLib::Real;
    ChildLib em = ChildLib::None;
    ChildLib usb = ChildLib::None;
};

class LayerFolder {
public:
    explicit LayerFolder(ChildSet children);
    ~LayerFolder();
    LayerFolder(const LayerFolder&) = delete;
    LayerFolder& operator=(const LayerFolder&) = delete;

    // An export of the layer; null when it lacks name.
    void* Export(const char* name) const;
    template <typename Fn>
    Fn* Api(const char* name) const {
        return reinterpret_cast<Fn*>(Export(name));
    }

    // The state of the fake in a child's slot (1, 2, 3). Loads the fake if the
    // layer has not, so it can be set before Orva_LoadDriver; the test keeps it
    // loaded from then on.
    fakechild::State* Fake(std::uint32_t child);

    // True while the library of a child's slot is loaded in the process.
    bool IsChildLoaded(std::uint32_t child) const;

    // An export of the library in a child's slot, loaded by the layer (null
    // when it is not loaded or lacks name).
    void* ChildExport(std::uint32_t child, const char* name);

    // Messages the layer and the children sent to the debugger output.
    std::vector<std::string> DebugMessages() const;

    std::string ChildPath(std::uint32_t child) const;

private:
    void* Keep(std::uint32_t child, int flags);

    orva::testing::TempDir dir_;
    void* layer_ = nullptr;
    std::array<void*, 3> children_{};
};

}  // namespace orva::mgmt::testing

// The layer's export of that name, typed as the API declares it.
#define LAYER_API(folder, fn) ((folder).Api<decltype(fn)>(#fn))
