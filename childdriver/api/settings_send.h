// Applying a settings record to a camera and its per-open record.
#pragma once

#include "childdriver/api/refcon.h"
#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/orva_api.h"

namespace CV {

// Runs the record's setters on the camera in their fixed order, applies the
// post-processing and tweak-register words, and commits to the camera only
// when the record differs from the last one applied (or streaming stopped
// meanwhile). The caller holds the per-open record's send lock; the queue
// lock is taken briefly to read and replace the settings copy.
Orva_Err ApplySettings(const char* function, Orva_Handle handle, CorvantaFWCamera& camera,
                       Orva_RefCon& refCon, Orva_Settings& settings);

}  // namespace CV
