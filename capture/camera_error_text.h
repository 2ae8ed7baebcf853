// The message box of a camera error: the text by kind and code, shown with
// the caption "Tessmar" and an OK button.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/types.h"

namespace orva::capture {

std::string CameraErrorText(std::uint32_t kind, std::uint32_t code);
// Owned by owner (0: no owner).
void ShowCameraError(std::uint32_t kind, std::uint32_t code, ui::HWND owner = 0);

}  // namespace orva::capture
