// The per-open record of an open camera: it lives from a successful
// Orva_OpenCamera to Orva_CloseCamera, hung on the camera as its user
// reference.
#pragma once

#include <mutex>

#include "childdriver/camera/cv_camera.h"
#include "childdriver/orva_api.h"

namespace CV {

struct Orva_RefCon {
    // Held by every settings send for its whole run.
    std::mutex queueLock;
    // Copy of the last settings record read from or applied to the camera.
    Orva_Settings lastSettings{};
    // True once settings have been sent since the open.
    bool settingsSent = false;
    // Post-processing of delivered frames switched on.
    bool doPostProcessing = false;
};

// The per-open record of camera, or null when it is not open through the API.
inline Orva_RefCon* RefConOf(const CvCamera& camera) {
    return static_cast<Orva_RefCon*>(camera.GetRefCon());
}

}  // namespace CV
