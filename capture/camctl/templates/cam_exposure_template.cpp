// Template 131: the "Exposure" page of the camera settings sheet.
#include "capture/camctl/templates/exposure_templates.h"
#include "capture/capture_templates.h"

namespace orva::capture {

const ui::DialogTemplate kCamExposureTemplate =
    PageTemplate("Exposure", 250, 295,
                 GroupedExposureItems({1149, "Offset", kExpOffsetSlider, kExpOffsetMin,
                                       kExpOffsetMax, kExpOffsetValue}));

}  // namespace orva::capture
