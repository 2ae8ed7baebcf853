// The speed table of a plug-in camera: built from its controller's speed
// selector when the camera's information is read.
#include <algorithm>
#include <cstdint>

#include "emlib/core/records.h"
#include "emlib/plugin/plugin_internal.h"

namespace orva::emlib::plugin {
namespace {

constexpr u32 kSelector = 95, kSpareSelector = 96;
constexpr int kEntrySpeedCode = 142;
constexpr int kEntryAdcCode = 148;

PluginSpeedTable gTables[core::kMaxCameras];

// Pixel time of a controller speed code.
u16 PixelTime(i32 code) {
    // Slot 0 only keeps codes and indexes aligned; the range test never reaches it. Code 4 gives
    // 20000, and codes 0 and 14 give 1000.
    static constexpr u16 kTimes[] = {0,    40000, 33333, 30303, 20000, 16666, 10000,
                                     6666, 5000,  2325,  2000,  1000,  500,   200};
    return code >= 1 && code <= 13 ? kTimes[code] : 1000;
}

// Bit depth of a controller ADC code.
u16 BitDepth(i32 code) {
    switch (code) {
        case 1:
            return 12;
        case 2:
            return 14;
        case 3:
            return 15;
        case 5:
            return 18;
        default:
            return 16;
    }
}

}  // namespace

// Indexed by camera handle without a bounds check, so it may be called only for a handle already
// checked, as pi_SetupSpdTable does with KnownCamera.
PluginSpeedTable& SpeedTableOf(i16 hcam) { return gTables[hcam]; }

}  // namespace orva::emlib::plugin

using namespace orva::emlib;
using namespace orva::emlib::plugin;

rs_bool pi_SetupSpdTable(i16 hcam, i16* entries) {
    if (!core::KnownCamera(hcam)) return 0;
    void* controller = core::Entry(hcam).controller;
    if (controller == nullptr) {
        core::SetError(C2_BAD_CONTROLLER);
        return 0;
    }
    core::CameraReads& reads = core::ReadsOf(hcam);
    ControllerParamInfo info{};
    u32 selector = kSelector;
    i32 found = pi_is_avail(controller, selector, &info);
    if (found == 0 || info.access == ACCESS_READ_ONLY) {
        selector = kSpareSelector;
        found = pi_is_avail(controller, selector, &info);
    }
    if (found != 1) {
        reads.speedEntries = 0;
        // Any answer but 1 is passed on unchanged, and *entries is left as the caller had it.
        return static_cast<rs_bool>(found);
    }
    // Further speeds than the table holds are left out.
    const i32 count = static_cast<i32>(std::min<u32>(info.count, kMaxPluginSpeeds));
    // Saved now because the loop below moves the selector through every speed; it is put back at
    // the end.
    std::int64_t start = Truncated(info.current);
    ControllerParamInfo gainInfo{};
    // Read once before the loop, so each entry carries the same gain.
    const u16 gain = pi_is_avail(controller, kNumberGain, &gainInfo) != 0
                         ? static_cast<u16>(Truncated(gainInfo.current))
                         : 0;
    PluginSpeedTable& table = SpeedTableOf(hcam);
    table = PluginSpeedTable{};
    i16 selected = -1;
    for (i32 i = 0; i < count; ++i) {
        i32 v = 0;
        EnumValue(controller, selector, static_cast<u32>(i), &v);
        // The two entries take no speed argument, so the speed must be selected before they are
        // asked for its ADC and speed codes.
        SetInteger(controller, selector, v);
        PluginSpeedEntry& entry = table.entries[i];
        entry.value = static_cast<u16>(v);
        entry.bits = BitDepth(CallEntry<i32>(controller, kEntryAdcCode, 0));
        entry.pixelTime = PixelTime(CallEntry<i32>(controller, kEntrySpeedCode, 0));
        entry.gain = gain;
        if (v == start) selected = static_cast<i16>(i);
    }
    reads.speedEntries = static_cast<u16>(count);
    if (entries != nullptr) *entries = static_cast<i16>(count);
    if (selected < 0) {
        // The starting speed is not in the table, so the last entry is chosen. With no entries
        // selected stays -1 and start becomes 0.
        selected = static_cast<i16>(count - 1);
        start = count > 0 ? table.entries[count - 1].value : 0;
    }
    SetInteger(controller, selector, static_cast<std::intptr_t>(start));
    table.selected = selected;
    table.selector = selector;
    return 1;
}
