// The merged camera list, and opening and closing cameras.
#include <array>
#include <memory>

#include "childdriver/orva_api.h"
#include "mgmt/child_table.h"
#include "mgmt/child_tag.h"
#include "mgmt/mgmt_handle.h"

using namespace orva::mgmt;

namespace {

// Items the layer lets each child write per listing.
constexpr std::uint32_t kChildListCapacity = 64;

// Closes a camera in its child; 8 when the child lacks the function.
Orva_Err CloseInChild(uint32_t child, Orva_Handle cell) {
    auto* close = Children().LookupAs<decltype(Orva_CloseCamera)>(child, "Orva_CloseCamera");
    return close ? close(cell) : Orva_Err{cverrDriverNotLoaded};
}

}  // namespace

ORVA_EXPORT Orva_Err Orva_ListCameras(Orva_CamListItem* list, uint32_t* count) {
    if (list == nullptr || count == nullptr) return cverrInvalidParameterValue;
    const uint32_t capacity = *count;
    Orva_Err result = cverrDriverNotLoaded;
    uint32_t written = 0;
    uint32_t total = 0;
    for (const ChildLibrary& child : kChildLibraries) {
        auto* listFn = Children().LookupAs<decltype(Orva_ListCameras)>(child.number, __func__);
        if (listFn == nullptr) continue;
        std::array<Orva_CamListItem, kChildListCapacity> items{};
        uint32_t found = kChildListCapacity;
        result = listFn(items.data(), &found);
        // A child that is not started answers 8 without a list: it has no
        // cameras, rather than a full buffer of empty items.
        if (result == cverrDriverNotLoaded) found = 0;
        total += found;
        const uint32_t filled = found < kChildListCapacity ? found : kChildListCapacity;
        for (uint32_t i = 0; i < filled && written < capacity; ++i) {
            list[written] = items[i];
            list[written].cameraId |= CameraTag(child.number);
            ++written;
        }
    }
    *count = total;
    return result;
}

ORVA_EXPORT Orva_Err Orva_OpenCamera(uint32_t cameraId, Orva_Handle* handle) {
    if (handle == nullptr) return cverrInvalidParameterValue;
    const uint32_t child = ChildOfCameraId(cameraId);
    if (child == kNoChild) return cverrInvalidCameraId;

    auto record = std::make_shared<OrvaMgmtHandle>();
    record->childIndex = child;
    Orva_Err result = cverrDriverNotLoaded;
    if (auto* open = Children().LookupAs<decltype(Orva_OpenCamera)>(child, __func__)) {
        result = open(cameraId ^ CameraTag(child), &record->cell);
        // A failed open may have written the handle of a camera that someone
        // else holds open; this record must never reach that camera.
        if (result != cverrSuccess) record->cell = 0;
    }
    const Orva_Handle cell = record->cell;
    const Orva_Handle token = MgmtHandles().Add(std::move(record));
    if (token == 0) {
        // No token left to give out: the camera must not stay open unreachable.
        if (result == cverrSuccess) CloseInChild(child, cell);
        return cverrOutOfMemory;
    }
    *handle = token;
    return result;
}

ORVA_EXPORT Orva_Err Orva_CloseCamera(Orva_Handle handle) {
    const auto record = FindMgmtHandle(handle);
    if (!record) return cverrHandleInvalid;
    const Orva_Err result = CloseInChild(record->childIndex, record->cell);
    MgmtHandles().Remove(handle);
    return result;
}
