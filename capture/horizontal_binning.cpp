// The horizontal binning of a settings record, by camera and camera mode.
#include "capture/camera_session.h"

namespace orva::capture {

Orva_Err CCameraSession::HorizontalBinning(Orva_Settings* settings, std::uint32_t mode,
                                           std::uint32_t* out) {
    if (out == nullptr) return cverrInvalidParameterValue;
    if (mode == 1) {
        *out = Ccd() == kCcdVantrel10 ? 3 : Ccd() == kCcdVantrel12 ? 4 : 1;
        return cverrSuccess;
    }
    return RecordBinning(settings, cvprmHorizontalBinning, out);
}

}  // namespace orva::capture
