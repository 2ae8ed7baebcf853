// The capture library's own resources: the dialog templates of its windows,
// registered at static initialisation, one file per template.
#pragma once

#include "platform/ui/module.h"

namespace orva::capture {

ui::Module& CaptureModule();

}  // namespace orva::capture
