#include "childdriver/camera/cv_camera.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "childdriver/hal/hal.h"

namespace CV {
namespace {

// Driver-wide state. The API calls these from the application's thread and
// callers serialise listing, opening, closing and releasing.
std::atomic<bool> g_isToolboxInitialized{false};

CvCamera::Enumerator& CurrentEnumerator() {
    static CvCamera::Enumerator enumerator;
    return enumerator;
}

}  // namespace

CameraStatus CvCamera::Initialize() {
    if (g_isToolboxInitialized) {
        return kCamAlreadyInitialized;
    }
    HAL_Open();  // runs the driver switcher; its outcome does not stop the load
    g_isToolboxInitialized = true;
    return kCamSuccess;
}

CameraStatus CvCamera::Shutdown() {
    HAL_Close();
    g_isToolboxInitialized = false;
    return kCamSuccess;
}

bool CvCamera::IsInitalized() { return g_isToolboxInitialized; }

CameraStatus CvCamera::GetCameraList(CameraList& list) {
    const Enumerator& enumerate = CurrentEnumerator();
    if (!enumerate) {
        return kCamSuccess;
    }
    return enumerate(list);
}

CameraStatus CvCamera::EraseCameraList(CameraList& list) {
    list.clear();
    return kCamSuccess;
}

CameraStatus CvCamera::EraseClosedCamerasFromList(CameraList& list) {
    std::erase_if(list, [](const std::shared_ptr<CvCamera>& c) { return !c->IsCameraOpen(); });
    return kCamSuccess;
}

CameraStatus CvCamera::FreeCameraList(CameraList& list) {
    for (const auto& camera : list) {
        camera->CloseCamera();
    }
    list.clear();
    return kCamSuccess;
}

void CvCamera::SetEnumerator(Enumerator enumerator) { CurrentEnumerator() = std::move(enumerator); }

}  // namespace CV
