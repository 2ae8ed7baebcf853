// The routing kinds by which an export chooses its child and forwards the
// call. Each takes the export's name (the child exports the same names) and
// the function type of the export.
#pragma once

#include <cstdint>

#include "childdriver/orva_api.h"
#include "mgmt/child_table.h"
#include "mgmt/child_tag.h"
#include "mgmt/mgmt_handle.h"

namespace orva::mgmt {

// Sets a settings record's size word to the API's size for the length of a
// child call and puts the caller's value back afterwards. A record that
// already carries the API's size is not written at all: a caller may use one
// record from several threads at once (a capture thread and a settings
// page), and a save and restore on each call would then race, one call
// restoring the size another had set.
class ScopedApiSize {
public:
    explicit ScopedApiSize(Orva_Settings& settings)
        : settings_(settings), saved_(settings.size), changed_(saved_ != Orva_SettingsSize) {
        if (changed_) settings_.size = Orva_SettingsSize;
    }
    ~ScopedApiSize() {
        if (changed_) settings_.size = saved_;
    }
    ScopedApiSize(const ScopedApiSize&) = delete;
    ScopedApiSize& operator=(const ScopedApiSize&) = delete;

private:
    Orva_Settings& settings_;
    std::uint32_t saved_;
    bool changed_;
};

// Handle: the child named by the handle record gets its own handle in place
// of the record and the other arguments unchanged. 9 for a handle the layer
// did not give out, 8 when the child lacks the export.
template <typename Fn, typename... Args>
Orva_Err RouteHandle(const char* name, Orva_Handle handle, Args... args) {
    const auto record = FindMgmtHandle(handle);
    if (!record) return cverrHandleInvalid;
    Fn* fn = Children().LookupAs<Fn>(record->childIndex, name);
    if (fn == nullptr) return cverrDriverNotLoaded;
    return fn(record->cell, args...);
}

// Handle with settings: as RouteHandle, and the child sees the size word 260.
// A null record is passed on untouched (the child refuses it).
template <typename Fn, typename... Rest>
Orva_Err RouteHandleSettings(const char* name, Orva_Handle handle, Orva_Settings* settings,
                             Rest... rest) {
    const auto record = FindMgmtHandle(handle);
    if (!record) return cverrHandleInvalid;
    Fn* fn = Children().LookupAs<Fn>(record->childIndex, name);
    if (fn == nullptr) return cverrDriverNotLoaded;
    if (settings == nullptr) return fn(record->cell, settings, rest...);
    ScopedApiSize size(*settings);
    return fn(record->cell, settings, rest...);
}

// Handle with settings read: as RouteHandle; then the record carries the
// stamp of the handle's child, whatever the child answered.
template <typename Fn>
Orva_Err RouteHandleRead(const char* name, Orva_Handle handle, Orva_Settings* settings) {
    const auto record = FindMgmtHandle(handle);
    if (!record) return cverrHandleInvalid;
    Fn* fn = Children().LookupAs<Fn>(record->childIndex, name);
    const Orva_Err result = fn ? fn(record->cell, settings) : Orva_Err{cverrDriverNotLoaded};
    if (settings != nullptr) {
        settings->data[Orva_SettingsStampWord] = SettingsStamp(record->childIndex);
    }
    return result;
}

// Settings: the child named by the record's stamp, with the size word 260.
template <typename Fn, typename... Rest>
Orva_Err RouteSettings(const char* name, Orva_Settings* settings, Rest... rest) {
    if (settings == nullptr) return cverrInvalidParameterValue;
    Fn* fn = Children().LookupAs<Fn>(ChildOfStamp(settings->data[Orva_SettingsStampWord]), name);
    if (fn == nullptr) return cverrDriverNotLoaded;
    ScopedApiSize size(*settings);
    return fn(settings, rest...);
}

// FireWire child: always child 1, all arguments unchanged; missing when the
// child lacks the export.
template <typename Fn, typename Result, typename... Args>
Result RouteFireWire(const char* name, Result missing, Args... args) {
    Fn* fn = Children().LookupAs<Fn>(kFireWireChild, name);
    return fn ? fn(args...) : missing;
}

}  // namespace orva::mgmt
