// Reading the camera's current settings and its information values.
#include "capture/camera_session.h"
#include "tessmar_profile.h"

namespace orva::capture {

// Refreshes the working settings from the camera, then fills info_ by walking the profile's table
// in its order. Init calls it twice, before and after the defaults are reset, and each run
// overwrites the same entries. A failing Required query returns at once, leaving the entries read
// before it in place.
Orva_Err CCameraSession::ReadCameraInfo() {
    Orva_Settings* s = &working_.settings;
    if (const Orva_Err err = Orva_ReadSettingsFromCam(handle_, s); err != cverrSuccess) return err;
    RoundRoiWidthDown(s);

    for (const profile::CachedInfo& entry : profile::kCachedInfo) {
        std::uint32_t value = 0;
        const Orva_Err err = Orva_GetInfo(handle_, entry.key, &value);
        if (err != cverrSuccess) {
            if (entry.rule == profile::InfoRule::Required) return err;
            // An Unchecked entry keeps whatever the failed call left in value, 0 if it wrote
            // nothing.
            if (entry.rule == profile::InfoRule::Optional) value = 0;
        }
        switch (entry.form) {
            case profile::InfoForm::RoundUpTo4:
                // Values above 0xFFFFFFFC are pinned there, as adding 3 would wrap them to almost
                // 0; 1390 becomes 1392.
                value = value > 0xFFFFFFFCu ? 0xFFFFFFFCu : (value + 3) & ~3u;
                break;
            case profile::InfoForm::Flag:
                value = value != 0 ? 1 : 0;
                break;
            case profile::InfoForm::AsIs:
                break;
        }
        info_[entry.key] = value;
    }
    emCamera_ = CameraType() == kTypeEm;
    return cverrSuccess;
}

}  // namespace orva::capture
