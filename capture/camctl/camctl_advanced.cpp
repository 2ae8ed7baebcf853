// The Advanced page and its template (132).
#include "capture/camctl/cam_controls.h"
#include "capture/camctl/templates/page_template.h"
#include "capture/capture_templates.h"

namespace orva::capture {

using namespace ui;

const DialogTemplate kCamAdvancedTemplate = PlainPageTemplate("Advanced");

CCamctlAdvanced::CCamctlAdvanced() : CCamctl(kCamAdvancedDialog, "Advanced") {}

}  // namespace orva::capture
