// Registered window messages and posts to every top-level window.
//
// RegisterWindowMessage hands out one number per name, from 0xC000 up, the
// same number for the same name for the life of the process. A broadcast
// posts a message to every top-level window of the process (whatever thread
// owns it) and is recorded in a log that tests read.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/types.h"

namespace orva::ui {

inline constexpr UINT kFirstRegisteredMessage = 0xC000;
inline constexpr UINT kLastRegisteredMessage = 0xFFFF;

// The number of the named message; 0 for an empty name or when the range is used up.
ORVA_UI_API UINT RegisterWindowMessage(const std::string& name);
// The name a registered number stands for; empty for an unknown number.
ORVA_UI_API std::string RegisteredMessageName(UINT message);

// Posts the message to every top-level window; the number of windows that took it.
ORVA_UI_API int PostToTopLevelWindows(UINT message, WPARAM wParam, LPARAM lParam);

struct BroadcastRecord {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    int windows = 0;  // top-level windows that took the post
};
// Every broadcast since the last clear, oldest first.
ORVA_UI_API std::vector<BroadcastRecord> BroadcastLog();
ORVA_UI_API void ClearBroadcastLog();

}  // namespace orva::ui
