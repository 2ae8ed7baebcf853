// The vertical binning of a settings record, by camera and camera mode.
#include "capture/camera_session.h"

namespace orva::capture {

Orva_Err CCameraSession::VerticalBinning(Orva_Settings* settings, std::uint32_t mode,
                                         std::uint32_t* out) {
    if (out == nullptr) return cverrInvalidParameterValue;
    if (mode == 1) {
        *out = 1;
        return cverrSuccess;
    }
    if (CameraType() == kTypeVantrel) return Orva_GetParam(settings, cvprmVerticalBinning, out);
    std::uint32_t asymmetric = 0;
    if (const Orva_Err err = Orva_GetInfo(handle_, cvinfAsymmetricalBinning, &asymmetric);
        err != cverrSuccess)
        return err;
    return Orva_GetParam(settings, asymmetric == 1 ? cvprmVerticalBinning : cvprmBinning, out);
}

}  // namespace orva::capture
