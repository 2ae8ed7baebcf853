// What the filters ask of the camera that took a frame.
//
// The filters call back into the camera (its model, sensor width, image
// format, filter-wheel start colour and cycle, single grabs, Bayer pipeline,
// bit depth and exposures). They reach it through this interface, which the camera classes
// implement. A filter record's camera pointer holds a CvFilterCamera* (a null
// pointer stands for no camera); FilterCameraOf converts it back.
#pragma once

#include <cstdint>

#include "childdriver/hal/camera_status.h"
#include "childdriver/image/cv_ex_image.h"
#include "childdriver/image/cv_image_pipeline.h"
#include "childdriver/image/image_buffers.h"
#include "childdriver/image/image_enums.h"

namespace CV {

// Model code of the Vantrel, the camera whose frames need ratio correction.
inline constexpr std::uint32_t kVantrelModel = 8;

class CvFilterCamera {
public:
    virtual ~CvFilterCamera() = default;

    virtual std::uint32_t GetModel() const = 0;
    // Sensor width in pixels.
    virtual std::uint32_t GetCCDWidth() const = 0;
    // What the sensor delivers (CvCameraImageFormatEnum).
    virtual std::uint32_t GetImageFormat() const = 0;
    // Colour with which a filter-wheel cycle starts (0 red, 1 green, 3 blue).
    virtual std::uint32_t GetRGBFilterStartColour() const = 0;

    // Takes one frame. On success *image is a frame the caller owns and
    // gives back with CvImagePool::Release (a pooled frame goes back to its
    // pool, any other is deleted).
    virtual CameraStatus GetOneImage(CvExImage** image) = 0;
    // Ratio correction, then Bayer interpolation; null when the camera has none.
    virtual CvImagePipeline* GetBayerPipeline() = 0;

    // Exposures in nanoseconds; the setters take effect at UpdateSettingsOnCamera.
    virtual std::uint64_t GetExposure() const = 0;
    virtual std::uint64_t GetRGBFilterRedExposure() const = 0;
    virtual std::uint64_t GetRGBFilterBlueExposure() const = 0;
    virtual CameraStatus SetExposure(std::uint64_t nanoseconds) = 0;
    virtual CameraStatus SetRGBFilterRedExposure(std::uint64_t nanoseconds) = 0;
    virtual CameraStatus SetRGBFilterBlueExposure(std::uint64_t nanoseconds) = 0;
    virtual CameraStatus UpdateSettingsOnCamera() = 0;

    // What auto exposure also needs: the exposure limits, the bit depth of
    // the frames it takes, and the filter-wheel cycle it stops while it
    // searches. The signatures are the camera classes' own, so that a
    // camera's getters and setters serve both interfaces.
    virtual std::uint64_t GetMinExposure() const = 0;
    virtual std::uint64_t GetMaxExposure() const = 0;
    virtual std::uint32_t GetBitDepth() const = 0;
    virtual CameraStatus SetBitDepth(std::uint32_t bits) = 0;
    virtual bool GetRGBFilterCycleMode() const = 0;
    virtual CameraStatus SetRGBFilterCycle(bool on) = 0;
    virtual CameraStatus SetRGBFilterStartColour(std::uint32_t colour) = 0;
};

// The camera of a filter record (null when the record names none).
inline CvFilterCamera* FilterCameraOf(const CvInImageBufferStruct* in) {
    return static_cast<CvFilterCamera*>(in->camera);
}

// The value a record's camera field holds for camera.
inline void* FilterCameraPointer(CvFilterCamera* camera) { return camera; }

}  // namespace CV
