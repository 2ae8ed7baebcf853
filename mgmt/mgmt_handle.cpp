/*
 * Looks handles up in a single table, built on first use, and rejects a found record whose magic
 * word differs.
 */
#include "mgmt/mgmt_handle.h"

namespace orva::mgmt {

HandleTable<OrvaMgmtHandle>& MgmtHandles() {
    static HandleTable<OrvaMgmtHandle> table;
    return table;
}

std::shared_ptr<OrvaMgmtHandle> FindMgmtHandle(Orva_Handle handle) {
    std::shared_ptr<OrvaMgmtHandle> record = MgmtHandles().Find(handle);
    if (!record || record->magic != kMgmtHandleMagic) return nullptr;
    return record;
}

}  // namespace orva::mgmt
