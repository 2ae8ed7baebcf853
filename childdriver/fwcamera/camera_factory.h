// The model factory: builds the camera object of a listed camera from its
// model code, and the bus enumeration that GetCameraList runs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "childdriver/camera/cv_camera.h"
#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/hal/hal.h"

namespace CV {

using CameraMaker = std::shared_ptr<CorvantaFWCamera> (*)(const HALCamera& camera);

// One row of the model table: the class built for a model code.
struct ModelClass {
    std::uint32_t code;
    CameraMaker make;
};

// The model classes the driver knows, and the maker for every other code.
struct ModelTable {
    std::span<const ModelClass> classes;
    CameraMaker other;
};

const ModelTable& DefaultModelTable();

// The camera object for a record whose model word holds the model code.
std::shared_ptr<CorvantaFWCamera> MakeCameraForModel(const ModelTable& models,
                                                     const HALCamera& camera);

// Most cameras one listing returns.
inline constexpr std::uint32_t kMaxListedCameras = 10;

// Lists the cameras on the buses through the HAL and appends one camera
// object per camera that no other process holds, built by `models`. Every
// appended camera has been opened, read, set up and closed again. A failure
// ends the listing with its status; the cameras appended before stay.
CameraStatus ListFireWireCameras(CameraList& list, const ModelTable& models);

}  // namespace CV
