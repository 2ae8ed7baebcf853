// The table of child drivers: their libraries, loaded and released as a
// whole, and the lookup of a child's function by its exported name.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/dynlib/dynlib.h"

namespace orva::mgmt {

struct ChildLibrary {
    std::uint32_t number;
    std::string_view name;  // loaded as lib<name>.so from the layer's own folder
};

// The children in their fixed order.
inline constexpr std::array<ChildLibrary, 3> kChildLibraries = {{
    {1, "OrvaChildDriver"},
    {2, "OrvaEMChildDriver"},
    {3, "OrvaTavinChildDriver"},
}};

class ChildTable {
public:
    // Loads the first child; when it loads, the second and third too. Each
    // library that does not load has its loader message sent to the debugger
    // output and leaves its slot empty. False when the first child did not
    // load (then nothing else was tried).
    bool LoadLibraries();

    // Unloads the children 1, 2, 3 in this order and forgets them.
    void UnloadLibraries();

    bool IsLoaded(std::uint32_t child) const;

    // The address of a child's export; null when the child is not loaded,
    // not a child number, or lacks the export.
    void* Lookup(std::uint32_t child, const char* name) const;

    template <typename Fn>
    Fn* LookupAs(std::uint32_t child, const char* name) const {
        return reinterpret_cast<Fn*>(Lookup(child, name));
    }

private:
    const dynlib::Library* Slot(std::uint32_t child) const;
    void Fill(std::size_t index, dynlib::Library library);

    std::array<dynlib::Library, 3> slots_;
    // Libraries a repeated load replaced in their slot; their children may
    // still hold open cameras, so they stay loaded until the release.
    std::vector<dynlib::Library> replaced_;
};

// The layer's one child table.
ChildTable& Children();

}  // namespace orva::mgmt
