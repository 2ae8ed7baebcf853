// The FireWire driver switcher "Tolvane": moves the machine's IEEE 1394 host
// controllers between the system's 1394 driver and the FireAPI driver.
//
// RunSwitcher runs the whole program on a command line and gives its exit
// code (exit_codes.h); main() only supplies the process's own command line,
// path and window framework.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "switcher/progress_dialog.h"

namespace orva::switcher {

// The name of the lock that lets one switcher run at a time on the machine.
inline constexpr const char* kLockName = "C80A9742-2B23-46b6-97C7-F9A7D0620D1F";
inline constexpr std::uint64_t kLockWaitMillis = 60000;
inline constexpr std::uint64_t kAfterLoadMillis = 2000;
inline constexpr std::uint64_t kAfterRemoveMillis = 1000;

struct SwitcherEnvironment {
    // The running program, which a finishing run starts again elevated.
    std::string programPath;
    // The window framework; null uses the headless one.
    ProgressUi* ui = nullptr;
    // Standard output; null writes to the process's standard output.
    std::function<void(const char*)> standardOutput;
};

int RunSwitcher(std::string_view commandLine, const SwitcherEnvironment& environment);

}  // namespace orva::switcher
