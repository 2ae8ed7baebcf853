/*
 * Holds one camera list and handle table for the whole driver. Code that changes the list has to
 * call SyncHandlesWithList afterwards, or CameraOf keeps finding cameras that have left it.
 */
#include "childdriver/api/api_state.h"

#include <algorithm>

namespace CV {

ApiState& Api() {
    static ApiState state;
    return state;
}

Orva_Handle HandleOf(const CvCamera& camera) { return Api().handles.TokenOf(&camera); }

std::shared_ptr<CvCamera> CameraOf(Orva_Handle handle) { return Api().handles.Find(handle); }

void SyncHandlesWithList() {
    ApiState& api = Api();
    api.handles.RemoveIf([&](const std::shared_ptr<CvCamera>& c) {
        return std::find(api.cameras.begin(), api.cameras.end(), c) == api.cameras.end();
    });
    for (const auto& camera : api.cameras) {
        // A camera that already has a token keeps it, so handles stay valid across listings.
        if (api.handles.TokenOf(camera.get()) == 0) {
            api.handles.Add(camera);
        }
    }
}

}  // namespace CV
