// Pictures of whole windows: a window's painted surface with its visible
// children's surfaces composed on it, each at its place, recursively.
#pragma once

#include <string>

#include "platform/ui/surface.h"
#include "platform/ui/types.h"

namespace orva::ui {

// Any thread; the window and its children are read on the owner thread.
// An empty surface for a window that is gone.
ORVA_UI_API Surface ComposeWindow(HWND window);
// False when the window is gone or the file cannot be written.
ORVA_UI_API bool SaveWindowPng(HWND window, const std::string& path);

}  // namespace orva::ui
