// Initialisation of a freshly opened camera session.
#include <string>

#include "capture/camera_session.h"
#include "capture/message_box.h"
#include "tessmar_profile.h"

namespace orva::capture {

Orva_Err CCameraSession::Init() {
    // The working record holds nothing read from the camera yet, so the
    // driver refuses the region calls on it (3); the read that follows
    // replaces the whole record anyway.
    ClearRoi();
    if (const Orva_Err err = ReadCameraInfo(); err != cverrSuccess) return err;
    if (const Orva_Err err = ReadDefaults(); err != cverrSuccess) return err;
    ResetSettings();
    // The working settings become the camera's current ones.
    if (const Orva_Err err = ReadCameraInfo(); err != cverrSuccess) return err;
    LoadSettings();
    LimitReadoutSpeed();
    if (const Orva_Err err = ApplyFormat(); err != cverrSuccess) return err;
    if (!BandwidthOk()) {
        // The session has no id yet: the error names none, so the user sees
        // the message and the new session stays open with live preview off.
        PostBandwidthError();
        StopLive();
        return cverrSuccess;
    }
    if (std::string_view(CameraTypeName()) == "unknown") {
        ShowMessageBox(
            "This camera requires newer software to function correctly.\n"
            "Please update your software at " +
                std::string(profile::kMakerWebAddress),
            "Warning", BoxIcon::Warning);
    }
    return cverrSuccess;
}

}  // namespace orva::capture
