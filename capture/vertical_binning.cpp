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
    return RecordBinning(settings, cvprmVerticalBinning, out);
}

}  // namespace orva::capture
