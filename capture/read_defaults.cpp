// Reading the camera's default settings and the application's default words.
#include "capture/camera_session.h"

namespace orva::capture {

// Fills defaults_ from the camera's default settings and then picks the application's words by
// camera and CCD type, so Init runs it after ReadCameraInfo has read both types. interp goes
// straight into options_ instead of defaults_.
Orva_Err CCameraSession::ReadDefaults() {
    Orva_Settings* d = &defaults_.settings;
    if (const Orva_Err err = Orva_ReadDefaultSettings(handle_, d); err != cverrSuccess) return err;
    RoundRoiWidthDown(d);
    const bool em = CameraType() == kTypeEm;
    defaults_.depthprev = em ? 1 : 0;
    if (em) Orva_SetParam(d, cvprmReadoutSpeed, 1);
    defaults_.depthcapt = CameraType() == kTypeVantrel ? 0 : 1;
    defaults_.format = CcdType() == 1 ? 1 : 0;
    defaults_.expadj = 0;
    defaults_.exptrack = true;
    SetColourScales();
    options_.interp = 1;
    return cverrSuccess;
}

}  // namespace orva::capture
