// The information and settings records of a camera the controller-manager
// plug-in serves, filled from its controller's parameters.
#include <algorithm>
#include <cmath>
#include <limits>

#include "emlib/core/records.h"
#include "emlib/plugin/plugin_internal.h"

namespace orva::emlib::plugin {
namespace {

// Controller parameter numbers of the records.
constexpr u32 kNumberCooling = 214;
constexpr u32 kNumberChipName = 129;
constexpr u32 kNumberClocking = 224;
constexpr u32 kNumberParallelGap = 65, kNumberParallelSize = 63;
constexpr u32 kNumberSerialGap = 64, kNumberSerialSize = 62;
constexpr u32 kNumberTemperature = 139;
constexpr u32 kNumberAdcOffset = 220;
constexpr u32 kNumberCcdKind = 85;
constexpr u32 kNumberTimingModes = 122;
constexpr u32 kNumberPreMask = 53, kNumberPostMask = 54, kNumberPreScan = 55, kNumberPostScan = 56,
              kNumberParallelRows = 57, kNumberSerialColumns = 58;
constexpr int kEntryFirmware = 192;
// Sixteen characters and the terminator. The whole array is copied into reads.chipName, so that
// field must hold at least this many bytes.
constexpr std::size_t kChipNameBytes = 17;

rs_bool NoController() {
    core::SetError(C0_BAD_CONTROLLER);
    return 0;
}

// The value stays 0 when GetInteger writes nothing, and the call's result is dropped, so a caller
// cannot tell a missing parameter from a true zero.
u32 Integer(void* controller, u32 number) {
    u32 value = 0;
    GetInteger(controller, number, &value);
    return value;
}

double Double(void* controller, u32 number) {
    double value = 0;
    GetDouble(controller, number, &value);
    return value;
}

// A controller's double cut to a whole number the field can hold.
template <typename T>
T Whole(double x) {
    // NaN is the one value unequal to itself. std::clamp would hand it through, and casting it to
    // an integer is undefined, so it becomes 0 first.
    if (!(x == x)) return 0;
    const double low = static_cast<double>(std::numeric_limits<T>::min());
    const double high = static_cast<double>(std::numeric_limits<T>::max());
    // Clamping must come before the cast, which is undefined for values outside T. With u16,
    // 70000.0 gives 65535, -3.5 gives 0 and 6.9 gives 6.
    return static_cast<T>(std::trunc(std::clamp(x, low, high)));
}

// Walks the values of an enumerated parameter, up to the count the
// controller described; the walk ends at the first index the controller
// gives no value for, so that a count larger than its list is not walked.
template <typename Visit>
void ForEachValue(void* controller, u32 number, u32 count, Visit visit) {
    for (u32 i = 0; i < count; ++i) {
        i32 value = 0;
        if (EnumValue(controller, number, i, &value) == 0) return;
        if (!visit(value)) return;
    }
}

// The CCD kinds the controller lists, and the clocking mode its current kind
// and clocking give.
void ReadCcdKind(void* controller, core::CameraReads& reads, core::CameraRws& rws) {
    ControllerParamInfo kind{};
    if (Describe(controller, kNumberCcdKind, &kind) == 0) return;
    // The flags only go up here, one for each listed kind, so a controller listing 2 and 4 sets
    // both frameTransfer and interline.
    ForEachValue(controller, kNumberCcdKind, kind.count, [&reads](i32 value) {
        switch (value) {
            case 2:
                reads.frameTransfer = 1;
                break;
            case 4:
                reads.interline = 1;
                break;
            case 8:
                reads.pairedFrames = 1;
                break;
            default:
                break;
        }
        return true;
    });
    ControllerParamInfo clocking{};
    const double mpp =
        Describe(controller, kNumberClocking, &clocking) != 0 ? clocking.current : 1.0;
    // The current kind decides, not the list. Kind 2.0 with clocking 2.0 gives mode 3 and with
    // other clocking mode 1; kind 4.0 gives 8 whatever the clocking. Other kinds leave
    // parallelMode alone.
    if (kind.current == 1.0)
        rws.parallelMode = mpp == 2.0 ? 2 : 0;
    else if (kind.current == 2.0)
        rws.parallelMode = mpp == 2.0 ? 3 : 1;
    else if (kind.current == 4.0)
        rws.parallelMode = 8;
}

}  // namespace
}  // namespace orva::emlib::plugin

using namespace orva::emlib;
using namespace orva::emlib::plugin;

// A parameter the controller does not describe does not end the read. The speed table, the timing
// modes and the settings record's parallelMode are filled on the way.
rs_bool pi_cam_get_reads(i16 hcam) {
    if (!core::KnownCamera(hcam)) return 0;
    core::CameraEntry& entry = core::Entry(hcam);
    void* controller = entry.controller;
    if (controller == nullptr) return NoController();
    core::CameraReads& reads = core::ReadsOf(hcam);
    ControllerParamInfo info{};
    reads.coolingMode = Integer(controller, kNumberCooling) == 1 ? 1 : 0;
    char name[kChipNameBytes] = {};
    pi_plugin_get_enum_string(kNumberChipName,
                              static_cast<i32>(Integer(controller, kNumberChipName)), name,
                              static_cast<i32>(kChipNameBytes));
    name[kChipNameBytes - 1] = '\0';
    std::copy_n(name, kChipNameBytes, reads.chipName);
    reads.fullWell = 0xFFFFFFFF;
    reads.mpp = Describe(controller, kNumberClocking, &info) != 0 ? 3 : 0;
    // Kept as doubles so that the pitch is summed before it is cut. A size of 6.5 and a gap of 0.5
    // give 6500 and a pitch of 7000.
    const double parallelSize = Double(controller, kNumberParallelSize) * 1000;
    const double serialSize = Double(controller, kNumberSerialSize) * 1000;
    reads.parallelPitch = Whole<u16>(Double(controller, kNumberParallelGap) * 1000 + parallelSize);
    reads.parallelSize = Whole<u16>(parallelSize);
    reads.serialPitch = Whole<u16>(Double(controller, kNumberSerialGap) * 1000 + serialSize);
    reads.serialSize = Whole<u16>(serialSize);
    reads.preampDelay = reads.preflash = reads.serialNumber = reads.summingWell = 0;
    reads.tempLower = reads.tempUpper = 0;
    if (Describe(controller, kNumberTemperature, &info) != 0) {
        // Scaled by 100, so -50.0 becomes -5000; Whole holds anything past the i16 range at its
        // end, 32767 for an info.max of 400.
        reads.tempLower = Whole<i16>(info.min * 100);
        reads.tempUpper = Whole<i16>(info.max * 100);
    }
    i16 speeds = 0;
    // The table builder writes speedEntries itself on success, but its early failures can return
    // before touching it, which would leave the count of an earlier read.
    if (pi_SetupSpdTable(hcam, &speeds) == 0) reads.speedEntries = 0;
    reads.firmwareMajor = static_cast<u16>(CallEntry<i32>(controller, kEntryFirmware, 0));
    reads.adcOffset = Describe(controller, kNumberAdcOffset, &info) != 0 ? 1 : 0;
    // Cleared before ReadCcdKind, which sets flags but never resets them; a second read would
    // otherwise keep a kind the controller no longer lists.
    reads.colour = reads.pairedFrames = reads.frameTransfer = reads.interline = 0;
    reads.altParallelModes = reads.accumulation = reads.emGainSettable = 0;
    ReadCcdKind(controller, reads, core::RwsOf(hcam));
    entry.openFlag = 1;
    core::BuildParallelModes(reads);
    pi_convert_timing_enums(hcam);
    return 1;
}

// parallelMode is not read here: it comes from ReadCcdKind while pi_cam_get_reads runs.
rs_bool pi_cam_get_rws(i16 hcam) {
    if (!core::KnownCamera(hcam)) return 0;
    void* controller = core::Entry(hcam).controller;
    if (controller == nullptr) return NoController();
    core::CameraRws& rws = core::RwsOf(hcam);
    // The casts keep the low 16 bits instead of clamping as Whole does, so 65537 would become 1.
    rws.parallelSize = static_cast<u16>(Integer(controller, kNumberParallelRows));
    rws.postmask = static_cast<u16>(Integer(controller, kNumberPostMask));
    rws.postscan = static_cast<u16>(Integer(controller, kNumberPostScan));
    rws.premask = static_cast<u16>(Integer(controller, kNumberPreMask));
    rws.prescan = static_cast<u16>(Integer(controller, kNumberPreScan));
    rws.serialSize = static_cast<u16>(Integer(controller, kNumberSerialColumns));
    return 1;
}

rs_bool pi_convert_timing_enums(i16 hcam) {
    if (!core::KnownCamera(hcam)) return 0;
    core::ModeList& list = core::ReadsOf(hcam).timingModes;
    // Emptied before the controller is looked up, so that a camera without one ends with no modes
    // rather than those of an earlier call.
    list = core::ModeList{};
    void* controller = core::Entry(hcam).controller;
    if (controller == nullptr) return 0;
    ControllerParamInfo info{};
    Describe(controller, kNumberTimingModes, &info);
    auto append = [&list](std::initializer_list<i32> modes) {
        for (i32 mode : modes)
            if (list.count < static_cast<u32>(core::kMaxModes)) list.mode[list.count++] = mode;
    };
    ForEachValue(controller, kNumberTimingModes, info.count, [&](i32 value) {
        switch (value) {
            case 1:
            case 20:
                // One controller value can stand for two modes: a list of 1 and 3 gives 0, 5, 1.
                append({0, 5});
                break;
            case 3:
            case 22:
            case 25:
                append({1});
                break;
            case 21:
            case 23:
                append({3});
                break;
            case 24:
                append({2});
                break;
            case 26:
                append({6});
                break;
            default:
                break;
        }
        // Appending stops when the list is full.
        return list.count < static_cast<u32>(core::kMaxModes);
    });
    return 1;
}
