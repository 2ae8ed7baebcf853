// The controller-manager plug-in "libRowanix.so": loading it beside this
// library, its seven exports, the forwarders through which the library calls
// them, and the start and stop steps that load and unload it.
//
// The plug-in is looked for only in the folder of the library's own module;
// the current directory is neither searched nor changed, so there is nothing
// to restore. The loader runs in the library's start and stop on the
// caller's thread, like the rest of that state, and takes no lock.
#include <cstdint>
#include <cstdio>

#include "emlib/core/core_internal.h"
#include "emlib/plugin/plugin_internal.h"
#include "platform/dynlib/dynlib.h"

namespace orva::emlib::plugin {
namespace {

using CreateManagerFn = i32 (*)();
using DestroyManagerFn = i32 (*)();
using CreateControllerFn = void* (*)(i32 kind, u32 ordinal, u32 size, u32* spare);
using GetEnumParamFn = i32 (*)(void* controller, u32 param, i32 index, i32* value);
using IsAvailFn = i32 (*)(void* controller, u32 param, void* info);
using GetEnumStringFn = u16 (*)(u32 param, i32 value, char* text, i32 length);
using GetLinearBaseFn = i32 (*)(void* controller, u32 first, u32 second);

constexpr const char* kPluginName = "Rowanix";

struct Plugin {
    dynlib::Library module;
    i32 created = 0;
    CreateManagerFn createManager = nullptr;
    DestroyManagerFn destroyManager = nullptr;
    CreateControllerFn createController = nullptr;
    GetEnumParamFn getEnumParam = nullptr;
    IsAvailFn isAvail = nullptr;
    GetEnumStringFn getEnumString = nullptr;
    GetLinearBaseFn getLinearBase = nullptr;
};

Plugin& Loaded() {
    static Plugin plugin;
    return plugin;
}

template <typename Fn>
Fn Resolve(const dynlib::Library& module, const char* name) {
    return reinterpret_cast<Fn>(module.Symbol(name));
}

bool PluginNeeded() {
    for (i16 i = 0; i < core::CameraCount(); ++i)
        if (core::Entry(i).driverType != 0) return true;
    return false;
}

}  // namespace
}  // namespace orva::emlib::plugin

using namespace orva::emlib;
using namespace orva::emlib::plugin;

i32 pi_load_controller_manager() {
    Plugin& p = Loaded();
    if (!p.module) p.module = orva::dynlib::Library::LoadBeside(kPluginName);
    const orva::dynlib::Library& m = p.module;
    p.createManager = Resolve<CreateManagerFn>(m, "Create_controllermanager_export");
    p.destroyManager = Resolve<DestroyManagerFn>(m, "Destroy_controllermanager_export");
    p.createController = Resolve<CreateControllerFn>(m, "Ashgrove_CreateControllerNvram");
    p.getEnumParam = Resolve<GetEnumParamFn>(m, "Ashgrove_GetEnumParam");
    p.isAvail = Resolve<IsAvailFn>(m, "Ashgrove_IsAvail");
    p.getEnumString = Resolve<GetEnumStringFn>(m, "Ashgrove_GetEnumString");
    p.getLinearBase = Resolve<GetLinearBaseFn>(m, "Ashgrove_GetLinear_Base");
    p.created = p.createManager != nullptr ? p.createManager() : 0;
    return p.created;
}

i32 pi_unload_controller_manager() {
    Plugin& p = Loaded();
    if (!p.module) return 1;
    if (p.created != 0 && p.destroyManager != nullptr) p.destroyManager();
    p = Plugin{};  // unloads the module and forgets its entry points
    return 1;
}

void* pi_create_controller(u32 ordinal, u32 size, u32* spare) {
    const Plugin& p = Loaded();
    return p.createController != nullptr ? p.createController(1, ordinal, size, spare) : nullptr;
}

i32 pi_plugin_get_enum_param(void* controller, u32 param, i32 index, i32* value) {
    const Plugin& p = Loaded();
    if (controller == nullptr || p.getEnumParam == nullptr) return 0;
    return p.getEnumParam(controller, param, index, value);
}

i32 pi_is_avail(void* controller, u32 param, void* info) {
    const Plugin& p = Loaded();
    if (controller == nullptr || p.isAvail == nullptr) return 0;
    return p.isAvail(controller, param, info);
}

u16 pi_plugin_get_enum_string(u32 param, i32 value, char* text, i32 length) {
    const Plugin& p = Loaded();
    return p.getEnumString != nullptr ? p.getEnumString(param, value, text, length) : 0;
}

i32 pi_get_linear_base(void* controller, u32 first, u32 second) {
    const Plugin& p = Loaded();
    return p.getLinearBase != nullptr ? p.getLinearBase(controller, first, second) : 0;
}

rs_bool pi_kelbo_load_library() {
    if (!PluginNeeded()) return 1;
    return pi_load_controller_manager() != 0 ? 1 : 0;
}

rs_bool pi_kelbo_unload_library() { return pi_unload_controller_manager() != 0 ? 1 : 0; }
