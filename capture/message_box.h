// The message boxes the capture library shows: message boxes of the window
// framework, with an OK button. A handler installed for the process takes
// them instead (tests install one that records them).
#pragma once

#include <functional>
#include <string_view>

namespace orva::capture {

enum class BoxIcon { Information, Warning, Error };
inline constexpr int kBoxOk = 1;

using MessageBoxHandler =
    std::function<int(std::string_view text, std::string_view caption, BoxIcon icon)>;

// Installs handler for the process (an empty one removes it); returns the one before.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a box with an OK button; returns the button that closed it.
int ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon);

}  // namespace orva::capture
