// The private window messages of the capture application's windows.
#pragma once

#include "platform/ui/types.h"

namespace orva::capture {

// A page asks itself to refresh (both parameters 0).
inline constexpr ui::UINT WMA_REFRESH = 32788;
// A modeless child window tells its parent it closed (wParam: its window).
inline constexpr ui::UINT WMA_CHILD_CLOSED = 32789;
// A value control tells its parent a value was accepted (wParam: its id,
// lParam: its window).
inline constexpr ui::UINT WMA_CONTROL_CHANGED = 32790;
// A view re-reads its document's region of interest (both parameters 0).
inline constexpr ui::UINT WMA_SELECTION_CHANGED = 32798;

}  // namespace orva::capture
