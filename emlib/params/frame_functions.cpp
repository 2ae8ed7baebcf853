// The frame-function plug-in calls: seven forwarders to the optional
// frame-accumulation library "Lumbra", loaded from the library's own folder
// on the first call while it is absent (again at every call until it
// loads), and kept until the process ends.
#include <string>

#include "emlib/params/params_internal.h"
#include "platform/dynlib/dynlib.h"
#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"

namespace orva::emlib::params {
namespace {

using InitFn = u16 (*)();
using GetFn = u16 (*)(i16, u16*);
using SetFn = u16 (*)(i16, u16);

constexpr const char* kPluginName = "Lumbra";

// The order is shared: each value indexes both kExportNames and exports_. A new export goes before
// kExports, which is the count, with its name at the same position in the table.
enum Export : int {
    kInit,
    kUninit,
    kGetAccumCapable,
    kSetPairedMode,
    kGetPairedMode,
    kSetAccumMode,
    kGetAccumMode,
    kSetAccumNum,
    kGetAccumNum,
    kExports
};

constexpr const char* kExportNames[kExports] = {
    "pl_lumbra_init_plugin",     "pl_lumbra_uninit_plugin",   "pl_lumbra_get_accum_capable",
    "pl_lumbra_set_paired_mode", "pl_lumbra_get_paired_mode", "pl_lumbra_set_accum_mode",
    "pl_lumbra_get_accum_mode",  "pl_lumbra_set_accum_num",   "pl_lumbra_get_accum_num",
};

// Holds the loaded library and its resolved exports under one mutex. Public methods take the lock
// themselves, and Load expects it held. Find releases it before the caller uses the pointer, so a
// pointer is valid only until Unload, which must not overlap a running call.
class FrameFunctionPlugin {
public:
    // The export, loading the plug-in first while it is absent; null when
    // the plug-in or the export is missing.
    void* Find(Export which) EXCLUDES(mutex_) {
        sys::CheckedLock lock(mutex_);
        if (!library_.IsLoaded()) Load();
        return exports_[which];
    }

    // Takes effect at the next load; a library already loaded stays in use. Null or an empty
    // string selects LoadBeside.
    void SetFolder(const char* folder) EXCLUDES(mutex_) {
        sys::CheckedLock lock(mutex_);
        folder_ = folder != nullptr ? folder : "";
    }

    void Unload() EXCLUDES(mutex_) {
        sys::CheckedLock lock(mutex_);
        // Cleared before the library is replaced, so no entry points into an unloaded image. The
        // next Find loads the plug-in again.
        for (void*& e : exports_) e = nullptr;
        library_ = dynlib::Library();
    }

private:
    void Load() REQUIRES(mutex_) {
        library_ = folder_.empty() ? dynlib::Library::LoadBeside(kPluginName)
                                   : dynlib::Library::LoadFrom(folder_, kPluginName);
        // After a failed load the exports are still null, from construction or the last Unload, so
        // Find returns null and tries again next time.
        if (!library_.IsLoaded()) return;
        // All exports are looked up before the init call, and one missing name does not stop the
        // others from working.
        for (int i = 0; i < kExports; ++i) exports_[i] = library_.Symbol(kExportNames[i]);
        // Its answer is not used.
        if (exports_[kInit] != nullptr) reinterpret_cast<InitFn>(exports_[kInit])();
    }

    sys::CheckedMutex mutex_;
    dynlib::Library library_ GUARDED_BY(mutex_);
    void* exports_[kExports] GUARDED_BY(mutex_) = {};
    std::string folder_ GUARDED_BY(mutex_);
};

// Built on first use, with the language guaranteeing a single construction even when threads
// arrive together.
FrameFunctionPlugin& Plugin() {
    static FrameFunctionPlugin plugin;
    return plugin;
}

// Without the plug-in or the export the answer is 0 and out is not written, so callers should
// initialise it. The cast is unchecked: which must name an export with GetFn's signature.
u16 CallGet(Export which, i16 hcam, u16* out) {
    void* fn = Plugin().Find(which);
    return fn != nullptr ? reinterpret_cast<GetFn>(fn)(hcam, out) : u16{0};
}

// The counterpart for exports taking a value; which must name one of the set functions.
u16 CallSet(Export which, i16 hcam, u16 value) {
    void* fn = Plugin().Find(which);
    return fn != nullptr ? reinterpret_cast<SetFn>(fn)(hcam, value) : u16{0};
}

}  // namespace

void SetFrameFunctionFolder(const char* folder) { Plugin().SetFolder(folder); }
void UnloadFrameFunctions() { Plugin().Unload(); }

}  // namespace orva::emlib::params

using namespace orva::emlib::params;

u16 t_pl_lumbra_get_accum_capable(i16 hcam, u16* capable) {
    return CallGet(kGetAccumCapable, hcam, capable);
}
u16 t_pl_lumbra_set_paired_mode(i16 hcam, u16 mode) { return CallSet(kSetPairedMode, hcam, mode); }
u16 t_pl_lumbra_get_paired_mode(i16 hcam, u16* mode) { return CallGet(kGetPairedMode, hcam, mode); }
u16 t_pl_lumbra_set_accum_mode(i16 hcam, u16 mode) { return CallSet(kSetAccumMode, hcam, mode); }
u16 t_pl_lumbra_get_accum_mode(i16 hcam, u16* mode) { return CallGet(kGetAccumMode, hcam, mode); }
u16 t_pl_lumbra_set_accum_num(i16 hcam, u16 count) { return CallSet(kSetAccumNum, hcam, count); }
u16 t_pl_lumbra_get_accum_num(i16 hcam, u16* count) { return CallGet(kGetAccumNum, hcam, count); }
