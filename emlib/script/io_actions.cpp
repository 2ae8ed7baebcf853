// Scripted I/O actions: port settings attached to the ten locations of the
// readout script, kept in the camera's I/O block in the order they were added.
#include <cstdint>

#include "emlib/core/records.h"

namespace orva::emlib::script {
namespace {

constexpr u32 kIoAddress = PRM_IO_ADDR;
constexpr u32 kIoOutput = PRM_IO_DIRECTION;
constexpr u32 kIoState = PRM_IO_STATE;
constexpr u32 kIoKind = PRM_IO_TYPE;
constexpr i16 kCurrent = 0, kMinimum = 3, kMaximum = 4;

// Lets a failed check record its code and return 0 in one statement.
rs_bool Fail(u16 code) {
    core::SetError(code);
    return 0;
}

// The camera's location lists, after the handle and read-only checks.
core::ScriptControlEntry* Locations(i16 hcam) {
    // Null means a check failed, and the callers then return 0 without recording a code of their
    // own.
    if (pl_cam_check(hcam) == 0 || pv_cam_get_reads(hcam) == 0) return nullptr;
    return core::RwsOf(hcam).scriptControl;
}

// A port parameter read into a zeroed word, whatever width it answers.
bool ReadWord(i16 hcam, u32 id, std::uint64_t* out) {
    *out = 0;
    return pl_get_param(hcam, id, kCurrent, out) != 0;
}

}  // namespace
}  // namespace orva::emlib::script

using namespace orva::emlib;
using namespace orva::emlib::script;

rs_bool pl_io_script_control(i16 hcam, u16 addr, f64 state, u32 location) {
    core::ScriptControlEntry* lists = Locations(hcam);
    if (lists == nullptr) return 0;
    if (addr >= core::ReadsOf(hcam).ioPorts) return Fail(C3_IO_BAD_PORT);
    u16 address = addr;
    // Set before the direction, limits and kind are read, as those queries name no port. The
    // address stays selected even if a later check fails.
    if (pl_set_param(hcam, kIoAddress, &address) == 0) return Fail(C3_FAILED_TO_SET_VALUE);
    std::uint64_t output = 0;
    if (!ReadWord(hcam, kIoOutput, &output)) return Fail(C3_IO_READ_FAILED);
    if (output == 0) return Fail(C3_IO_NOT_OUTPUT);
    f64 minimum = 0.0, maximum = 0.0;
    if (pl_get_param(hcam, kIoState, kMinimum, &minimum) == 0 ||
        pl_get_param(hcam, kIoState, kMaximum, &maximum) == 0)
        return Fail(C3_IO_READ_FAILED);
    // Both limits are themselves allowed values.
    if (state < minimum || state > maximum) return Fail(C3_IO_STATE_OUT_OF_RANGE);
    if (location >= static_cast<u32>(IO_SCRIPT_LOCATIONS)) return Fail(C3_IO_BAD_LOCATION);
    std::uint64_t kind = 0;
    if (!ReadWord(hcam, kIoKind, &kind)) return Fail(C3_IO_READ_FAILED);
    // Allocated after all the checks, so their failures have nothing to release. The node belongs
    // to the location's list once it is linked below.
    auto* action = static_cast<IoScriptAction*>(pv_malloc(sizeof(IoScriptAction), 0));
    if (action == nullptr) return 0;
    *action = IoScriptAction{address, static_cast<u32>(kind), state, nullptr};
    core::ScriptControlEntry& list = lists[location];
    if (list.first == nullptr)
        list.first = action;
    else
        list.last->next = action;
    list.last = action;
    // The action is linked by now, so a failure here is reported but leaves it in the list.
    if (pv_exp_set_script(hcam, 0) == 0) return Fail(C3_FAILED_TO_SET_VALUE);
    return 1;
}

rs_bool pl_io_clear_script_control(i16 hcam) {
    core::ScriptControlEntry* lists = Locations(hcam);
    if (lists == nullptr) return 0;
    for (int k = 0; k < IO_SCRIPT_LOCATIONS; ++k) {
        pv_io_clear_list(lists[k].first);
        // first and last must be reset together, because pl_io_script_control appends through last
        // whenever first is set.
        lists[k].first = lists[k].last = nullptr;
    }
    if (pv_exp_set_script(hcam, 0) == 0) return Fail(C3_FAILED_TO_SET_VALUE);
    return 1;
}
