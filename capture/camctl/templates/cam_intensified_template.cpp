// Template 160: the "Exposure/Intensifier" page of the camera settings sheet.
#include "capture/camctl/templates/page_template.h"
#include "capture/capture_templates.h"

namespace orva::capture {

const ui::DialogTemplate kCamIntensifiedTemplate = PlainPageTemplate("Exposure/Intensifier");

}  // namespace orva::capture
