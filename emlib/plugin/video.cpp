// The analogue video output of cameras served by the controller plug-in:
// its set-up by model code, the intensity look-up table with its five
// curves, the pan into nine fields, its parameters and start and stop.
// Native cameras have no video output: they answer 0 without an error code.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "emlib/core/core_internal.h"
#include "emlib/plugin/plugin_internal.h"

namespace orva::emlib::plugin {
namespace {

// Runs the video output by calling numbered entries of the plug-in's controller. A public pv_ call
// checks the camera, lets only plug-in cameras through, and forwards to its pi_ twin, which looks
// up the controller again and fails when there is none. Set-up and table loading are fixed
// sequences in which the order of calls counts, while start, stop and the parameter calls hand
// back the controller's own answer. The table calculation uses no controller, so it can also be
// called by itself.
enum VideoEntry : int {
    kVideoSet = 18,
    kVideoGet = 19,
    kModel = 139,
    kSecondaryModel = 192,
    kPrepareTable = 232,
    kLoadTable = 244,
    kSetupStep262 = 262,
    kSetupStep264 = 264,
    kSetupStep276 = 276,
    kVideoStart = 310,
    kVideoStop = 311,
    kTableDepth = 343,
    kTableOffset = 345,
};

constexpr u32 kParamPanField = 171;
// The bit set in the failure mask. Several failed applies in one set-up still give the mask 1, so
// it tells that one failed, not how many.
constexpr u32 kApplyFailed = 0x1;
// Larger than the deepest table, 256 << 7 = 32768 bytes, so whatever depth the caller gives, the
// calculation stays inside it.
constexpr std::size_t kTemporaryTable = 65536;
// Deeper tables carry the curve in their first 4096 entries at most; the rest is filled with the
// curve's final value.
constexpr i32 kCurveLimit = 4096;

// The controller of an open plug-in camera; without one the call fails with
// the bad-controller code.
void* ControllerOf(i16 hcam) {
    // The index is tested before the entry is looked up, so an unknown camera number never reaches
    // the table of cameras.
    void* controller = core::KnownCamera(hcam) ? core::Entry(hcam).controller : nullptr;
    if (controller == nullptr) core::SetError(C3_BAD_CONTROLLER);
    return controller;
}

// Passes a public call to its plug-in twin for plug-in cameras; native
// cameras answer 0 and keep the error code clear.
template <typename Call>
rs_bool ForPlugin(i16 hcam, Call call) {
    // The check comes first because the next line uses the number as an index.
    if (pl_cam_check(hcam) == 0) return 0;
    return core::Entry(hcam).driverType != 0 ? call() : 0;
}

i32 Plain(void* controller, int entry) { return CallEntry<i32>(controller, entry, 0); }
// The controller's answer is dropped, so a step sent this way cannot make its caller fail.
void WithInteger(void* controller, int entry, i32 value) {
    CallEntry<i32>(controller, entry, 0, value);
}

void Apply(void* controller, u32* failures) {
    if (Plain(controller, kEntryApply) == 0) *failures |= kApplyFailed;
}

// A field band of the pan: lo exclusive, hi exclusive unless hiInclusive.
struct Band {
    double lo, hi;
    bool hiInclusive;
    bool Holds(double f) const { return f > lo && (hiInclusive ? f <= hi : f < hi); }
};
constexpr double kInf = std::numeric_limits<double>::infinity();
// The bounds 0.333 and 0.666 themselves belong to no band, since both neighbours exclude them; a
// point exactly there falls through to the default field.
constexpr Band kLow{-kInf, 0.333, false};
constexpr Band kMiddle{0.333, 0.666, false};
constexpr Band kHighToOne{0.666, 1.0, true};
constexpr Band kHigh{0.666, kInf, false};

struct PanRule {
    Band x, y;
    i32 field;
};
// Checked in order; a later rule that holds wins.
constexpr PanRule kPanRules[] = {
    {kLow, kLow, 1},    {kLow, kMiddle, 4},    {kLow, kHighToOne, 7},
    {kMiddle, kLow, 2}, {kMiddle, kMiddle, 5}, {kMiddle, kHighToOne, 8},
    {kHigh, kLow, 3},   {kHigh, kMiddle, 6},   {kHigh, kHigh, 9},
};

u8 ToByte(double v) { return static_cast<u8>(static_cast<i32>(v)); }

i32 PanField(double fx, double fy) {
    // The middle field is the answer when no rule holds. With the present bands at most one rule
    // holds for a point, so their order would begin to matter only if overlapping bands were
    // added.
    i32 field = 5;
    for (const PanRule& rule : kPanRules)
        if (rule.x.Holds(fx) && rule.y.Holds(fy)) field = rule.field;
    return field;
}

}  // namespace

}  // namespace orva::emlib::plugin

using namespace orva::emlib;
using namespace orva::emlib::plugin;

// Fills a table in three parts: zeros at the front, the curve, then its final value up to the last
// level. The caller's buffer must hold 256 << depth bytes, or 4096 when the depth is outside 0 to
// 7; no size is passed, so nothing here can check it.
rs_bool pi_calculate_lut(i16 type, u8* table, i16 depth, i16 offset) {
    if (table == nullptr) return 1;
    const bool known = depth >= 0 && depth <= 7;
    const i32 levels = known ? 256 << depth : 4096;
    // Depth 4 gives 4096 levels, of which the first 16 stay 0; depth 0 has no zeros in front.
    const i32 start = known && depth > 0 ? 1 << depth : 0;
    // The curve ends at most at 4096, and never past the table: a negative
    // offset would otherwise run it beyond the table's levels.
    const i32 wanted = levels - offset;
    // The unsigned comparison treats a negative end as a very large one. With 512 levels and
    // offset 600 the end would be -88, becomes 4096 here, and is then cut to 512 on the next line.
    i32 end = static_cast<u32>(wanted) > static_cast<u32>(kCurveLimit) ? kCurveLimit : wanted;
    if (end > levels) end = levels;
    // Zero or negative when the offset leaves no room after the leading zeros; the curve loops
    // then do not run.
    const double range = end - start;
    for (i32 i = 0; i < start; ++i) table[i] = 0;
    u8 last = 0;
    switch (type) {
        case 0:
            for (i32 i = start; i < end; ++i)
                table[i] = range > 0.1 ? ToByte((i - start) * 255.0 / range) : 0;
            last = 255;
            break;
        case 1:
            for (i32 i = start; i < end; ++i)
                table[i] = range > 0.1 ? ToByte(255.0 - (i - start) * 255.0 / range) : 255;
            last = 0;
            break;
        case 2:
            // Adding one makes the first logarithm log 1 = 0. The largest argument is the range
            // itself, against range + 1 in the divisor, so the quotient stays below 1 and the
            // product below 256.
            for (i32 i = start; i < end; ++i)
                table[i] = range >= 0.1
                               ? ToByte(256.0 * std::log(i - start + 1.0) / std::log(range + 1.0))
                               : 0;
            last = 255;
            break;
        case 3:
            for (i32 i = start; i < end; ++i) {
                const double v =
                    range >= 0.1 ? 256.0 - 256.0 * std::log(i - start + 1.0) / std::log(range + 1.0)
                                 : 255.0;
                // The first entry works out to exactly 256, which would be stored as 0 without
                // this limit.
                table[i] = ToByte(v > 255.0 ? 255.0 : v);
            }
            last = 0;
            break;
        case 4:
            // Depends on the entry's own index over a fixed 4096, not on the range, so an offset
            // cuts this curve short without stretching or squeezing it.
            for (i32 i = start; i < end; ++i) table[i] = ToByte(255.0 * std::pow(i / 4096.0, 2.51));
            last = 0;
            break;
        default:
            // Leaves before the final fill: after the leading zeros, the table keeps what the
            // caller had in it.
            return 1;
    }
    // When the curve ends before the zeros do, filling begins after them. With depth 4 and offset
    // 4090 the end is 6, and entries 16 to 4095 are filled while 0 to 15 stay 0.
    for (i32 i = end < start ? start : end; i < levels; ++i) table[i] = last;
    return 1;
}

// Halts the controller, asks for its model and sends the sequence for it. Models without a
// sequence succeed after the halt alone. The mask is written only once a controller was found;
// without one the caller's variable is left alone.
rs_bool pi_rs170_initialize(i16 hcam, u32* failures) {
    void* controller = ControllerOf(hcam);
    if (controller == nullptr) return 0;
    u32 failed = 0;
    Plain(controller, kEntryHalt);
    const i32 model = Plain(controller, kModel);
    // The secondary code is asked for only when the model is 5, because the condition stops early
    // for the others.
    const bool fullSetup = model == 18 || model == 10 || model == 15 ||
                           (model == 5 && Plain(controller, kSecondaryModel) == 5);
    if (fullSetup) {
        WithInteger(controller, kEntryFrameCount, 0);
        WithInteger(controller, kSetupStep262, 0);
        WithInteger(controller, kSetupStep264, 1);
        // A failed apply is recorded but does not stop the sequence, so the later steps are sent
        // in either case.
        Apply(controller, &failed);
        WithInteger(controller, kSetupStep276, 2);
        Apply(controller, &failed);
        // This last value is sent without an apply after it, unlike the 2 before it.
        WithInteger(controller, kSetupStep276, 0);
    } else if (model == 5) {
        WithInteger(controller, kEntryFrameCount, 0);
        WithInteger(controller, kSetupStep264, 1);
        WithInteger(controller, kSetupStep262, 0);
        Apply(controller, &failed);
    }
    if (failures != nullptr) *failures = failed;
    return failed == 0 ? 1 : 0;
}

rs_bool pi_rs170_setlut(i16 hcam, i16 type, u8* table, i16 depth, i16 offset) {
    void* controller = ControllerOf(hcam);
    if (controller == nullptr) return 0;
    WithInteger(controller, kTableDepth, depth);
    WithInteger(controller, kTableOffset, offset);
    // Declared outside the condition so that the buffer lives until the load call below has
    // returned.
    std::unique_ptr<u8[]> temporary;
    if (table == nullptr) {
        // The array starts as zeros, so a curve type the calculation does not know loads an
        // all-zero table here.
        temporary = std::make_unique<u8[]>(kTemporaryTable);
        table = temporary.get();
    }
    pi_calculate_lut(type, table, depth, offset);
    WithInteger(controller, kPrepareTable, 0);
    CallEntry<i32>(controller, kLoadTable, 0, static_cast<const u8*>(table));
    return 1;
}

rs_bool pi_rs170_setpan(i16 hcam, i16 x, i16 y) {
    void* controller = ControllerOf(hcam);
    if (controller == nullptr) return 0;
    const i32 width = Plain(controller, kEntryFrameWidth);
    const i32 height = Plain(controller, kEntryFrameHeight);
    // Guards the two divisions below; a result of infinity or NaN would otherwise be sorted into a
    // field.
    if (width == 0 || height == 0) {
        core::SetError(C3_BAD_FRAME_SIZE);
        return 0;
    }
    // Coordinates are not limited to the frame. A negative one falls into the low band, which has
    // no lower bound.
    const double fx = static_cast<double>(x) / width;
    const double fy = static_cast<double>(y) / height;
    SetInteger(controller, kParamPanField, PanField(fx, fy));
    return 1;
}

rs_bool pi_rs170_get_param(i16 hcam, i16 id, i16 attribute, void* value) {
    void* controller = ControllerOf(hcam);
    if (controller == nullptr) return 0;
    // The pointer goes to the controller unchanged, so it must suit whatever the chosen attribute
    // writes.
    return static_cast<rs_bool>(CallEntry<i32>(controller, kVideoGet, 0, id, attribute, value));
}

rs_bool pi_rs170_set_param(i16 hcam, i16 id, i32 value) {
    void* controller = ControllerOf(hcam);
    if (controller == nullptr) return 0;
    return static_cast<rs_bool>(CallEntry<i32>(controller, kVideoSet, 0, id, value));
}

rs_bool pi_rs170_start(i16 hcam) {
    void* controller = ControllerOf(hcam);
    return controller != nullptr ? static_cast<rs_bool>(Plain(controller, kVideoStart)) : 0;
}

rs_bool pi_rs170_stop(i16 hcam) {
    void* controller = ControllerOf(hcam);
    return controller != nullptr ? static_cast<rs_bool>(Plain(controller, kVideoStop)) : 0;
}

rs_bool pv_rs170_initialize(i16 hcam, u32* failures) {
    // The lambda runs before this call returns, so capturing the arguments by reference is enough.
    return ForPlugin(hcam, [&] { return pi_rs170_initialize(hcam, failures); });
}
rs_bool pv_rs170_setlut(i16 hcam, i16 type, u8* table, i16 depth, i16 offset) {
    return ForPlugin(hcam, [&] { return pi_rs170_setlut(hcam, type, table, depth, offset); });
}
rs_bool pv_rs170_setpan(i16 hcam, i16 x, i16 y) {
    return ForPlugin(hcam, [&] { return pi_rs170_setpan(hcam, x, y); });
}
rs_bool pv_rs170_get_param(i16 hcam, i16 id, i16 attribute, void* value) {
    return ForPlugin(hcam, [&] { return pi_rs170_get_param(hcam, id, attribute, value); });
}
rs_bool pv_rs170_set_param(i16 hcam, i16 id, i32 value) {
    return ForPlugin(hcam, [&] { return pi_rs170_set_param(hcam, id, value); });
}
rs_bool pv_rs170_start(i16 hcam) {
    return ForPlugin(hcam, [&] { return pi_rs170_start(hcam); });
}
rs_bool pv_rs170_stop(i16 hcam) {
    return ForPlugin(hcam, [&] { return pi_rs170_stop(hcam); });
}
