#include "capture/camctl/cam_controls.h"

namespace orva::capture {

CCamctlExposure::CCamctlExposure() : CCamctlExposure(kCamExposureDialog, "Exposure") {}
CCamctlExposure::CCamctlExposure(ui::UINT templateId, const std::string& caption)
    : CCamctl(templateId, caption) {}
CCamctlIntensified::CCamctlIntensified()
    : CCamctlExposure(kCamIntensifiedDialog, "Exposure/Intensifier") {}
CCamctlZentrip::CCamctlZentrip() : CCamctlExposure(kCamZentripDialog, "Exposure / EM") {}
CCamctlColExp::CCamctlColExp() : CCamctl(kCamColExpDialog, "Color Balance") {}
CCamctlColGain::CCamctlColGain() : CCamctl(kCamColGainDialog, "Color Balance") {}

}  // namespace orva::capture
