/*
 * Starts cmd.exe from the system folder and reports whether the start worked, not how the command
 * ended.
 */
#include "switcher/hidden_command.h"

#include "platform/devinst/devinst.h"
#include "platform/process/process.h"
#include "switcher/command_line.h"
#include "switcher/paths.h"
#include "switcher/texts.h"
#include "switcher/write_text.h"

namespace orva::switcher {

bool RunHiddenCommand(std::string_view parameters) {
    char folder[kPathBuffer] = {};
    process::StartRequest request;
    if (devinst::GetSystemDirectory(folder, kPathBuffer) != 0) {
        request.program = std::string(folder) + "/cmd.exe";
        // "/c NET START UBSBM" becomes four arguments.
        request.arguments = SplitCommandLine(parameters);
        request.verb = "open";
        request.hiddenWindow = true;
        process::ProcessHandle started;
        // The handle is let go at once; the command runs on by itself.
        if (process::Start(request, started)) return true;
    }
    // Reached when the system folder is not found as well as when the start fails.
    WriteDebug(kHiddenCommandFailedText);
    return false;
}

}  // namespace orva::switcher
