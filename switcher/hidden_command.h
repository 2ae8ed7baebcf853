// Runs a command through the system folder's command interpreter without a
// window and without waiting for it to finish.
#pragma once

#include <string_view>

namespace orva::switcher {

// parameters is split into the interpreter's arguments by the command-line
// rule; the interpreter is started directly with them, never through a shell.
// False, with the debugger text, when it cannot be started.
bool RunHiddenCommand(std::string_view parameters);

}  // namespace orva::switcher
