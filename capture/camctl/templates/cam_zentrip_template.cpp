// Template 166: the "Exposure / EM" page of the camera settings sheet.
#include "capture/camctl/templates/exposure_templates.h"
#include "capture/capture_templates.h"

namespace orva::capture {

const ui::DialogTemplate kCamZentripTemplate = PageTemplate(
    "Exposure / EM", 250, 295,
    GroupedExposureItems({1180, "EM Gain", kExpEmSlider, kExpEmMin, kExpEmMax, kExpEmValue}));

}  // namespace orva::capture
