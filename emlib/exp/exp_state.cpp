// The exposure-state table: one record per camera found at library start.
#include <vector>

#include "emlib/core/core_internal.h"
#include "emlib/exp/exp_state.h"

namespace orva::emlib::exp {
namespace {

struct Table {
    bool present = false;
    std::vector<ExpState> records;
};

Table& TheTable() {
    static Table table;
    return table;
}

// The public layer arms a plug-in camera's transfer for the stream bytes of
// its record; the table's absence is reported there.
bool RecordedStreamBytes(i16 hcam, u32* bytes) {
    const ExpState* state = StateOf(hcam);
    if (state == nullptr) return false;
    *bytes = state->streamBytes;
    return true;
}

[[maybe_unused]] const bool kStreamBytesInstalled = [] {
    core::SetStreamBytesSource(&RecordedStreamBytes);
    return true;
}();

}  // namespace

bool HaveTable() { return TheTable().present; }

ExpState* StateOf(i16 hcam) {
    Table& t = TheTable();
    if (!t.present || hcam < 0 || static_cast<std::size_t>(hcam) >= t.records.size())
        return nullptr;
    return &t.records[static_cast<std::size_t>(hcam)];
}

}  // namespace orva::emlib::exp

using namespace orva::emlib::exp;

rs_bool pl_exp_init_seq() {
    i16 total = 0;
    if (pl_cam_get_total(&total) == 0) return 0;
    Table& t = TheTable();
    // A second start keeps what the first made.
    if (t.present) return 1;
    t.records.assign(static_cast<std::size_t>(total > 0 ? total : 0), ExpState{});
    t.present = true;
    return 1;
}

rs_bool pl_exp_uninit_seq() {
    Table& t = TheTable();
    if (!t.present) return 1;
    for (ExpState& s : t.records) {
        pm_script_free_groups(s.groups);
        s.groups = nullptr;
    }
    t.records.clear();
    t.present = false;
    return 1;
}
