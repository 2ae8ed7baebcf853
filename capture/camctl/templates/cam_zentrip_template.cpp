// Template 166: the "Exposure / EM" page of the camera settings sheet.
#include "capture/camctl/templates/page_template.h"
#include "capture/capture_templates.h"

namespace orva::capture {

const ui::DialogTemplate kCamZentripTemplate = PlainPageTemplate("Exposure / EM");

}  // namespace orva::capture
