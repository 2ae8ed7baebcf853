// Template 131: the "Exposure" page of the camera settings sheet.
#include "capture/camctl/templates/page_template.h"
#include "capture/capture_templates.h"

namespace orva::capture {

const ui::DialogTemplate kCamExposureTemplate = PlainPageTemplate("Exposure");

}  // namespace orva::capture
