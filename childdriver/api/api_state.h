// Driver-wide state of the Orva API: the camera list and the handle table.
#pragma once

#include <memory>

#include "childdriver/camera/cv_camera.h"
#include "childdriver/orva_api.h"
#include "common/handle_table.h"

namespace CV {

struct ApiState {
    // The camera list; a camera identifier is a position in it. Rebuilt by
    // every listing for the cameras that are not open.
    CameraList cameras;
    // Camera handles: every camera in the list has a token; a camera that
    // leaves the list loses it, so its handle goes stale.
    orva::HandleTable<CvCamera> handles;
};

ApiState& Api();

// The handle of a listed camera; 0 for a camera that is not listed.
Orva_Handle HandleOf(const CvCamera& camera);

// The camera of a handle; null for 0 and for unknown or stale handles.
std::shared_ptr<CvCamera> CameraOf(Orva_Handle handle);

// Gives every camera of the list a handle, and drops the handles of cameras
// that have left it.
void SyncHandlesWithList();

}  // namespace CV
