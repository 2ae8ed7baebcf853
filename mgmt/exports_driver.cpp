// Loading and releasing the children, and the versions.
#include "childdriver/orva_api.h"
#include "mgmt/child_table.h"
#include "mgmt/child_tag.h"
#include "mgmt/routing.h"

using namespace orva::mgmt;

namespace {

// The layer's own version.
constexpr std::uint16_t kLayerMajor = 2;
constexpr std::uint16_t kLayerMinor = 0;
constexpr std::uint16_t kLayerBuild = 5;

using LoadFn = decltype(Orva_LoadDriver);
using ReleaseFn = decltype(Orva_ReleaseDriver);

}  // namespace

ORVA_EXPORT Orva_Err Orva_LoadDriver(void) {
    ChildTable& children = Children();
    if (!children.LoadLibraries()) return cverrDriverFault;

    // Starts the children in order; the first failure ends the start. A
    // child without the library or the export leaves the result as it is.
    Orva_Err result = cverrDriverNotLoaded;
    for (const ChildLibrary& child : kChildLibraries) {
        LoadFn* load = children.LookupAs<LoadFn>(child.number, __func__);
        if (load == nullptr) continue;
        result = load();
        if (result != cverrSuccess) return result;
    }
    return result;
}

ORVA_EXPORT void Orva_ReleaseDriver(void) {
    ChildTable& children = Children();
    for (const ChildLibrary& child : kChildLibraries) {
        if (ReleaseFn* release = children.LookupAs<ReleaseFn>(child.number, __func__)) release();
    }
    children.UnloadLibraries();
}

ORVA_EXPORT Orva_Err Orva_LibVersion(uint16_t* major, uint16_t* minor, uint16_t* build) {
    if (major == nullptr || minor == nullptr || build == nullptr) return cverrInvalidParameterValue;
    *major = kLayerMajor;
    *minor = kLayerMinor;
    *build = kLayerBuild;
    return cverrSuccess;
}

ORVA_EXPORT Orva_Err Orva_Version(uint16_t* major, uint16_t* minor) {
    return RouteFireWire<decltype(Orva_Version)>(__func__, Orva_Err{cverrDriverNotLoaded}, major,
                                                 minor);
}
