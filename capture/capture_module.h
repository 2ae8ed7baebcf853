// The capture library's resource module: its dialog templates, kept apart
// from those of the program that loads it. The templates of capture_templates.h
// are registered when the module is first asked for; others register
// themselves at static initialisation.
#pragma once

#include "platform/ui/module.h"

namespace orva::capture {

ui::Module& CaptureModule();

}  // namespace orva::capture
