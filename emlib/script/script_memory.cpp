// Readout scripts in memory: the header and its operation area in one
// block, and the chain of decode groups.
#include <cstddef>

#include "emlib/cvemcam.h"
#include "emlib/ddi/ddi.h"

rs_bool pm_script_alloc(u16 max_ops, ReadoutScript** script) {
    if (script == nullptr) {
        pv_set_error_code(C0_NULL_POINTER);
        return 0;
    }
    // Header and operations share one block, so a single pv_free releases both. With max_ops 14
    // the area after the header is 42 bytes.
    const u32 bytes = static_cast<u32>(sizeof(ReadoutScript) + std::size_t{max_ops} * 3);
    void* block = pv_malloc(bytes, 0);
    if (block == nullptr) return 0;
    auto* s = static_cast<ReadoutScript*>(block);
    s->ops = static_cast<u8*>(block) + sizeof(ReadoutScript);
    s->maxOps = max_ops;
    s->count = 0;
    s->groups = nullptr;
    *script = s;
    return 1;
}

rs_bool pm_script_free_groups(ScriptGroup* groups) {
    while (groups != nullptr) {
        // The link is read before the group holding it is freed.
        ScriptGroup* next = groups->next;
        pv_free(groups->entries, 0);
        pv_free(groups, 0);
        groups = next;
    }
    return 1;
}

rs_bool pm_script_free(ReadoutScript* script) {
    if (script == nullptr) return 1;
    // The groups are allocations of their own, reachable only through the header, so they must go
    // before it does.
    pm_script_free_groups(script->groups);
    script->groups = nullptr;
    pv_free(script, 0);
    return 1;
}
