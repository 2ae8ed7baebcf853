// Template 140: the "Color Balance" page of the camera settings sheet.
#include "capture/camctl/templates/page_template.h"
#include "capture/capture_templates.h"

namespace orva::capture {

const ui::DialogTemplate kCamColGainTemplate = PlainPageTemplate("Color Balance");

}  // namespace orva::capture
