// Filling a settings record from a camera: its current state or its defaults.
#pragma once

#include "childdriver/api/refcon.h"
#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/orva_api.h"

namespace CV {

// The camera's current state into the record; the words the camera has no
// state for keep what the record held. refCon may be null.
void FillSettingsFromCamera(const CorvantaFWCamera& camera, const Orva_RefCon* refCon,
                            Orva_Handle handle, Orva_Settings& settings);

// The camera's defaults; every word without a default is 0.
void FillDefaultSettings(const CorvantaFWCamera& camera, Orva_Handle handle,
                         Orva_Settings& settings);

}  // namespace CV
