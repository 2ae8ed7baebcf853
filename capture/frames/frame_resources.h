// The frame bundle of the capture application's frames (id 128): menu,
// toolbar with its pictures, string table, accelerators and icon.
#pragma once

#include "platform/ui/module.h"

namespace orva::capture {

void AddFrameBundle(ui::Module& module);

}  // namespace orva::capture
