// The controller-manager plug-in as the library sees it: the calls into a
// controller object's entry table, and the start and stop steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "emlib/cvemcam.h"

namespace orva::emlib::plugin {

// Entries of a controller's table the library calls (entry N is the N-th
// pointer-sized slot; each takes the controller first).
enum ControllerEntry : int {
    kEntryApply = 1,  // called after a series of settings
    kEntryHalt = 3,
    kEntryDestroy = 5,
    kEntrySetDouble = 8,
    kEntrySetInteger = 9,
    kEntryGetDouble = 12,
    kEntryGetInteger = 13,
    kEntryDescribe = 21,
    kEntryEnumValue = 23,
    kEntrySetClearCycles = 37,
    kEntryClearCycles = 38,
    kEntryShutterKind = 49,
    kEntryClockingKind = 53,
    kEntryFrameWidth = 135,
    kEntryFrameHeight = 136,
    kEntryCloseDelayCode = 152,
    kEntryInterfaceKind = 197,
    kEntryStop = 210,
    kEntryFrameCount = 248,  // frames to take (1 arms a single transfer)
    kEntrySetPoint = 339,
    kEntrySetSetPoint = 340,
    kEntryInterruptCount = 382,
};

// A controller's description of one of its parameters: 52 bytes, packed,
// the doubles from byte 8.
#pragma pack(push, 1)
struct ControllerParamInfo {
    u32 count;
    u32 type;
    double min;
    double max;
    double def;
    double current;
    double increment;
    u32 access;
};
#pragma pack(pop)
static_assert(sizeof(ControllerParamInfo) == 52);
static_assert(offsetof(ControllerParamInfo, min) == 8);

// The speed table the library builds from a plug-in camera's controller.
inline constexpr int kMaxPluginSpeeds = 12;
struct PluginSpeedEntry {
    u16 bits = 0;
    u16 pixelTime = 0;
    u16 gain = 0;
    u16 value = 0;
};
struct PluginSpeedTable {
    PluginSpeedEntry entries[kMaxPluginSpeeds] = {};
    i16 selected = 0;
    u32 selector = 0;
};
// The table of a camera slot (the camera index, below the table's size).
PluginSpeedTable& SpeedTableOf(i16 hcam);
// Controller parameter numbers of the speed table.
inline constexpr u32 kNumberGain = 512;
inline constexpr u32 kNumberReadoutPort = 247;

// Parameters through which a controller gets the transfer events.
inline constexpr u32 kParamStartEvent = 537;
inline constexpr u32 kParamEndEvent = 538;
// The interface kind whose controllers signal transfer events.
inline constexpr i32 kInterfaceWithEvents = 11;
inline constexpr u32 kStopAll = 0xFFFF;

// A controller's double truncated toward zero and held to the 64-bit range
// (NaN gives 0), so that an odd value converts without overflow.
inline std::int64_t Truncated(double x) {
    constexpr double kLimit = 9.2e18;
    if (!(x == x)) return 0;
    return static_cast<std::int64_t>(x < -kLimit ? -kLimit : x > kLimit ? kLimit : x);
}

// Calls entry `entry` of controller with the given arguments; fallback when
// the controller or the entry is missing.
template <typename Result, typename... Args>
Result CallEntry(void* controller, int entry, Result fallback, Args... args) {
    if (controller == nullptr) return fallback;
    void* const* table = *static_cast<void* const* const*>(controller);
    if (table == nullptr || table[entry] == nullptr) return fallback;
    using Fn = Result (*)(void*, Args...);
    return reinterpret_cast<Fn>(table[entry])(controller, args...);
}

// The integer-setting entry; its value is pointer-sized so that an address
// fits whole.
inline i32 SetInteger(void* controller, u32 param, std::intptr_t value) {
    return CallEntry<i32>(controller, kEntrySetInteger, 0, param, value);
}
inline i32 SetDouble(void* controller, u32 param, double value) {
    return CallEntry<i32>(controller, kEntrySetDouble, 0, param, value);
}
inline i32 GetInteger(void* controller, u32 param, u32* value) {
    return CallEntry<i32>(controller, kEntryGetInteger, 0, param, value);
}
inline i32 GetDouble(void* controller, u32 param, double* value) {
    return CallEntry<i32>(controller, kEntryGetDouble, 0, param, value);
}
// Nonzero when the controller has the parameter; info then holds its
// description.
inline i32 Describe(void* controller, u32 param, ControllerParamInfo* info) {
    // The entry takes the record as an untyped pointer.
    return CallEntry<i32>(controller, kEntryDescribe, 0, param, static_cast<void*>(info));
}
inline i32 SetClockingKind(void* controller, i32 kind) {
    return CallEntry<i32>(controller, kEntryClockingKind, 0, kind);
}
inline i32 InterfaceKind(void* controller) {
    return CallEntry<i32>(controller, kEntryInterfaceKind, 0);
}
inline i32 Stop(void* controller, u32 mask) {
    return CallEntry<i32>(controller, kEntryStop, 0, mask);
}
inline void Destroy(void* controller) {
    if (controller == nullptr) return;
    void* const* table = *static_cast<void* const* const*>(controller);
    if (table == nullptr || table[kEntryDestroy] == nullptr) return;
    reinterpret_cast<void (*)(void*)>(table[kEntryDestroy])(controller);
}
// The index-th value of an enumerated parameter; 0 when the controller
// gives none.
inline i32 EnumValue(void* controller, u32 param, u32 index, i32* value) {
    return CallEntry<i32>(controller, kEntryEnumValue, 0, param, static_cast<i32>(index), value);
}
inline u32 InterruptCount(void* controller) {
    return CallEntry<u32>(controller, kEntryInterruptCount, 0u);
}

// Copies the controller's regions 1 to count out of its frame into
// images[i] (a null image is skipped). Every region is checked first: one
// whose binning is not positive, that reaches outside the controller's frame
// or holds more than capacities[i] pixels gives failure, and nothing is
// written. 0 on success.
u16 CopyRegions(void* controller, const u16* frame, u16 count, u16* const* images,
                const std::uint64_t* capacities, u16 failure);

}  // namespace orva::emlib::plugin
