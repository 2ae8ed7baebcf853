// The camera handles the layer gives out: a record naming the child and the
// child's own handle, reached through a 32-bit token.
#pragma once

#include <cstdint>
#include <memory>

#include "childdriver/orva_api.h"
#include "common/handle_table.h"

namespace orva::mgmt {

inline constexpr std::uint32_t kMgmtHandleMagic = 0xBEEF7AC0u;

struct OrvaMgmtHandle {
    // The child's own handle for the camera. 0 (never a valid handle) until
    // the child's open succeeds, so a record whose open failed never passes
    // another camera's handle to the child.
    Orva_Handle cell = 0;
    std::uint32_t childIndex = 0;
    std::uint32_t magic = kMgmtHandleMagic;
};

// The layer's handle records.
HandleTable<OrvaMgmtHandle>& MgmtHandles();

// The record of a handle the layer gave out; null for anything else.
std::shared_ptr<OrvaMgmtHandle> FindMgmtHandle(Orva_Handle handle);

}  // namespace orva::mgmt
