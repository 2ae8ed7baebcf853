// Loading and releasing the driver, versions, the camera list, open and close.
#include <memory>
#include <mutex>
#include <vector>

#include "childdriver/api/api_checks.h"
#include "childdriver/api/api_params.h"
#include "childdriver/api/api_state.h"
#include "childdriver/api/frame_queue.h"
#include "childdriver/api/refcon.h"
#include "childdriver/api/settings_fill.h"
#include "childdriver/log/cv_log.h"

using namespace CV;

namespace {

constexpr std::uint16_t kVersionMajor = 2;
constexpr std::uint16_t kVersionMinor = 0;
// The build number follows from the release year and the major number.
constexpr std::uint16_t kLibBuild = 2005 - 1000 * kVersionMajor;

// Takes the per-open record off the camera: under its receive lock (so no
// delivery is in progress, unless the close comes from a callback of one,
// which then finds the record gone), its send lock (a settings send in
// progress ends first) and its queue lock, the queued entries
// are dropped without any callback and the camera's reference is cleared.
// Done before the camera's own close, which waits for the streaming thread:
// that thread may be waiting for the receive lock. The caller keeps the
// returned share until the camera is closed, so the record (whose filters
// may sit in the camera's pipeline) outlives the camera's threads.
std::shared_ptr<void> DetachRefCon(CvCamera& camera) {
    std::shared_ptr<void> share = camera.ShareRefCon();
    auto* refCon = static_cast<Orva_RefCon*>(share.get());
    if (refCon == nullptr) return share;
    orva::sys::CheckedRecursiveLock receive(refCon->receiveLock);
    orva::sys::CheckedLock send(refCon->sendLock);  // a send in progress ends first
    orva::sys::CheckedLock queue(refCon->queueLock);
    ClearQueue(*refCon);
    refCon->abortFlag = true;
    camera.SetRefCon(nullptr);
    return share;
}

}  // namespace

ORVA_EXPORT Orva_Err Orva_LoadDriver(void) {
    CvLogOpen();
    ApiTrace trace(__func__);
    if (CvCamera::Initialize() == kCamAlreadyInitialized) {
        return trace.End(cverrTooManyLoadDriverCalls);
    }
    return trace.End(cverrSuccess);
}

ORVA_EXPORT void Orva_ReleaseDriver(void) {
    ApiTrace trace(__func__);
    if (CheckLoaded() != cverrSuccess) {
        trace.End(cverrDriverNotLoaded);
        return;
    }
    ApiState& api = Api();
    // Every camera the application left open gets the whole close of
    // Orva_CloseCamera: streaming stopped, the camera closed, its per-open
    // record freed.
    const CameraList cameras = api.cameras;
    std::vector<std::shared_ptr<void>> records;
    for (const auto& camera : cameras) {
        if (camera->IsCameraOpen() && camera->DoWeHaveExclusiveAccess()) {
            camera->StopStreamingImages();
        }
        records.push_back(DetachRefCon(*camera));
    }
    CvCamera::FreeCameraList(api.cameras);
    // The cameras are closed: their streaming threads no longer run the
    // pipelines the records' filter wheels are taken out of.
    for (std::size_t i = 0; i < cameras.size(); ++i) ReleaseRefCon(*cameras[i], records[i]);
    // A camera closed from one of its own callbacks may still be returning
    // through its thread; it goes once that thread has ended.
    for (const auto& camera : cameras) camera->WaitForEndingThreads();
    records.clear();
    api.handles.Clear();
    CvCamera::Shutdown();
    trace.End(cverrSuccess);
    CvLogClose();
}

ORVA_EXPORT Orva_Err Orva_LibVersion(uint16_t* major, uint16_t* minor, uint16_t* build) {
    ApiTrace trace(__func__);
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    if (major == nullptr || minor == nullptr || build == nullptr) {
        return trace.End(cverrInvalidParameterValue);
    }
    *major = kVersionMajor;
    *minor = kVersionMinor;
    *build = kLibBuild;
    CvLogMessage(__func__, "Orva version is %d.%d.%d", int{kVersionMajor}, int{kVersionMinor},
                 int{kLibBuild});
    return trace.End(cverrSuccess);
}

ORVA_EXPORT Orva_Err Orva_Version(uint16_t* major, uint16_t* minor) {
    ApiTrace trace(__func__);
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    if (major == nullptr || minor == nullptr) return trace.End(cverrInvalidParameterValue);
    *major = kVersionMajor;
    *minor = kVersionMinor;
    CvLogMessage(__func__, "Orva version is %d.%d", int{kVersionMajor}, int{kVersionMinor});
    return trace.End(cverrSuccess);
}

ORVA_EXPORT Orva_Err Orva_ListCameras(Orva_CamListItem* list, uint32_t* count) {
    ApiTrace trace(__func__);
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    if (list == nullptr || count == nullptr) return trace.End(cverrInvalidParameterValue);

    ApiState& api = Api();
    // A closed camera leaves the list here; one closed from its own callback
    // may still be returning through its thread.
    for (const auto& camera : api.cameras) {
        if (!camera->IsCameraOpen()) camera->WaitForEndingThreads();
    }
    CvCamera::EraseClosedCamerasFromList(api.cameras);
    const Orva_Err result = TranslateCameraStatus(CvCamera::GetCameraList(api.cameras));
    SyncHandlesWithList();

    const std::size_t capacity = *count;
    for (std::size_t i = 0; i < api.cameras.size() && i < capacity; ++i) {
        const CvCamera& camera = *api.cameras[i];
        Orva_CamListItem& item = list[i];
        item.cameraId = static_cast<uint32_t>(i);
        item.cameraType = camera.GetModel();
        item.isOpen = camera.IsCameraOpen() ? 1 : 0;
        if (!item.isOpen) {
            // The item has one word: the lower half of the 64-bit identifier.
            item.uniqueId = static_cast<uint32_t>(camera.GetUniqueID());
        }
    }
    *count = static_cast<uint32_t>(api.cameras.size());
    CvLogMessage(__func__, "Found %d cameras", static_cast<int>(*count));
    return trace.End(result);
}

ORVA_EXPORT Orva_Err Orva_OpenCamera(uint32_t cameraId, Orva_Handle* handle) {
    ApiTrace trace(__func__);
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    if (handle == nullptr) return trace.End(cverrInvalidParameterValue);
    ApiState& api = Api();
    if (cameraId >= api.cameras.size()) return trace.End(cverrInvalidCameraId);

    const std::shared_ptr<CvCamera> camera = api.cameras[cameraId];
    if (camera->IsCameraOpen()) {
        *handle = HandleOf(*camera);
        CvLogMessage(__func__, "Camera is already open");
        return trace.End(cverrInvalidCameraId);
    }
    if (Orva_Err e = TranslateCameraStatus(camera->OpenCamera())) return trace.End(e);
    CvLogMessage(__func__, "Opened %s camera", camera->GetCameraModelString());

    auto refCon = MakeRefCon(*camera);
    // The record starts with a copy of what the camera holds now.
    if (const CorvantaFWCamera* fw = FwCameraOf(camera)) {
        Orva_Settings initial{};
        FillSettingsFromCamera(*fw, refCon.get(), HandleOf(*camera), initial);
        orva::sys::CheckedLock queue(refCon->queueLock);
        refCon->lastSettings = initial;
    }
    camera->SetRefCon(refCon);
    *handle = HandleOf(*camera);
    return trace.End(cverrSuccess);
}

ORVA_EXPORT Orva_Err Orva_CloseCamera(Orva_Handle handle) {
    ApiTrace trace(__func__);
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    const std::shared_ptr<CvCamera> camera = CameraOf(handle);
    if (!camera) return trace.End(cverrHandleInvalid);
    if (Orva_Err e = CheckExclusive(__func__, *camera)) return trace.End(e);
    if (Orva_Err e = CheckOpen(*camera)) return trace.End(e);

    // The camera's own stop and close report errors that the close ignores.
    camera->StopStreamingImages();
    const std::shared_ptr<void> record = DetachRefCon(*camera);
    camera->CloseCamera();
    // After the close: the streaming thread no longer runs the camera's
    // pipeline, from which the record's filter wheel is taken out.
    ReleaseRefCon(*camera, record);
    CvLogMessage(__func__, "Closed %s camera", camera->GetCameraModelString());
    return trace.End(cverrSuccess);
}

ORVA_EXPORT Orva_Err Orva_RegisterUnpluggedCallback(Orva_Handle, Orva_AsyncCallback, void*) {
    // Accepted and discarded: a lost camera reaches the application as frame
    // error 28.
    ApiTrace trace(__func__);
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    return trace.End(cverrSuccess);
}
