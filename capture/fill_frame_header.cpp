// The frame header of a queued frame or a snapshot.
#include "capture/camera_session.h"

namespace orva::capture {

// Reads the settings from the camera once and derives mode, binning and scales from that copy, so
// they belong together. After a false return the header may be partly written and must not be
// used.
bool CCameraSession::FillFrameHeader(FrameHeader* header) {
    if (header == nullptr) return false;
    // Held until the return, so the camera calls and the copying of the options happen under one
    // lock.
    sys::CheckedRecursiveLock hold(sessionLock_);
    header->settings.size = Orva_SettingsSize;
    std::uint32_t type = 0;
    if (Orva_GetInfo(handle_, cvinfCameraType, &type) != cverrSuccess) return false;
    if (Orva_ReadSettingsFromCam(handle_, &header->settings) != cverrSuccess) return false;

    std::uint32_t mode = 0;
    const Orva_Err modeErr = Orva_GetParam(&header->settings, cvprmCameraMode, &mode);
    // A camera that does not support the mode parameter counts as mode 0; another error fails the
    // call.
    if (modeErr == cverrNotSupported) {
        mode = 0;
    } else if (modeErr != cverrSuccess) {
        return false;
    }
    std::uint32_t h = 0, v = 0;
    if (HorizontalBinning(&header->settings, mode, &h) != cverrSuccess) return false;
    header->ratioFactor = type == kTypeVantrel ? h : 1;
    header->scaleX = BinningScaleX(mode, h);
    if (VerticalBinning(&header->settings, mode, &v) != cverrSuccess) return false;
    header->scaleY = BinningScaleY(mode, v);

    header->redScale = options_.scaleRed;
    header->blueScale = options_.scaleBlue;
    header->greenScale = options_.scaleGreen;
    header->demosaic = options_.interp;
    header->rotate180 = options_.rotate180 ? 1 : 0;
    return true;
}

}  // namespace orva::capture
