// Enumerated parameters of a camera the controller-manager plug-in serves:
// the readout port and the exposure resolution are answered from the
// library's own lists and strings; every other enumeration is walked through
// the camera's controller, with the plug-in's strings.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "emlib/params/params_internal.h"
#include "emlib/plugin/plugin_internal.h"

namespace orva::emlib::plugin {
namespace {

using params::Given;

// What the library reports as the string length of every plug-in entry.
constexpr u32 kStringLength = 255;

u32 Number(u32 id) { return id & 0xFFFF; }

bool TextWanted(const char* text, u32 length) { return text != nullptr && length != 0; }

// The controller's description of an enumerated parameter: 2016 when it
// has none, 2018 when the parameter is not enumerated.
bool DescribedAsEnumeration(void* controller, u32 id) {
    ControllerParamInfo info{};
    if (Describe(controller, Number(id), &info) == 0) {
        core::SetError(C2_NOT_AVAILABLE);
        return false;
    }
    if (info.type != TYPE_ENUMERATED) {
        core::SetError(C2_PARAMETER_INVALID);
        return false;
    }
    return true;
}

// The camera's controller; null (with 2015) when it has none.
void* Controller(i16 hcam) {
    void* controller = core::Entry(hcam).controller;
    if (controller == nullptr) core::SetError(C2_BAD_CONTROLLER);
    return controller;
}

// A value of the library's own tables, with its string when wanted.
rs_bool TableAnswer(u32 id, i32 v, i32* value, char* text, u32 length) {
    *value = v;
    u32 unused = 0;
    pv_get_enum_string(id, v, length, text, &unused);
    return 1;
}

// The readout port: one port is value 1; with more, the controller's port
// parameter lists 0 to 2 for ports 1 to 3.
rs_bool ReadoutPort(i16 hcam, u32 index, i32* value, char* text, u32 length) {
    u32 count = 0;
    if (pl_get_param(hcam, PRM_READOUT_PORT, PA_COUNT, &count) == 0) return 0;
    if (count < 2) {
        if (index != 0) {
            core::SetError(C2_INDEX_OUT_OF_RANGE);
            return 0;
        }
        return TableAnswer(PRM_READOUT_PORT, 1, value, text, length);
    }
    i32 port = 0;
    if (pi_get_enum_param(hcam, kNumberReadoutPort, index, &port, nullptr, 0) == 0) return 0;
    if (port < 0 || port > 2) return 0;
    return TableAnswer(PRM_READOUT_PORT, port + 1, value, text, length);
}

}  // namespace
}  // namespace orva::emlib::plugin

using namespace orva::emlib;
using namespace orva::emlib::plugin;

rs_bool pi_get_enum_param(i16 hcam, u32 param_id, u32 index, i32* value, char* text, u32 length) {
    if (!core::KnownCamera(hcam) || !Given(value)) return 0;
    void* controller = Controller(hcam);
    if (controller == nullptr) return 0;
    if (param_id == PRM_READOUT_PORT) return ReadoutPort(hcam, index, value, text, length);
    if (param_id == PRM_EXP_RES) {
        i32 v = 0;
        if (!orva::emlib::params::EnumValueByMinMax(hcam, param_id, index, v)) return 0;
        return TableAnswer(param_id, v, value, text, length);
    }
    if (!DescribedAsEnumeration(controller, param_id)) return 0;
    i32 v = 0;
    if (EnumValue(controller, Number(param_id), index, &v) == 0) {
        core::SetError(C2_PARAMETER_INVALID);
        return 0;
    }
    *value = v;
    if (!TextWanted(text, length)) return 1;
    return pi_get_enum_string(hcam, param_id, v, text, length);
}

rs_bool pi_get_enum_string(i16 hcam, u32 param_id, i32 value, char* text, u32 length) {
    if (!core::KnownCamera(hcam) || !Given(text)) return 0;
    void* controller = Controller(hcam);
    if (controller == nullptr) return 0;
    if (!DescribedAsEnumeration(controller, param_id)) return 0;
    // The plug-in takes the length as a signed 32-bit count.
    const auto limit =
        static_cast<i32>(std::min<u32>(length, static_cast<u32>(std::numeric_limits<i32>::max())));
    if (pi_plugin_get_enum_string(Number(param_id), value, text, limit) == 0) {
        core::SetError(C2_FAILED_TO_GET_VALUE);
        return 0;
    }
    return 1;
}

rs_bool pi_enum_str_length(i16 hcam, u32, u32, u32* length) {
    if (!core::KnownCamera(hcam) || !Given(length)) return 0;
    *length = kStringLength;
    return 1;
}
