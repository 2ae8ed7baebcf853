// The capture library's resource module: its dialog templates, kept apart
// from those of the program that loads it.
#pragma once

#include "platform/ui/module.h"

namespace orva::capture {

ui::Module& CaptureModule();

}  // namespace orva::capture
