#include "switcher/switcher.h"

#include <cstdio>
#include <optional>

#include "platform/process/process.h"
#include "platform/shm/cross_process_lock.h"
#include "platform/sys/last_error.h"
#include "platform/sys/os_facts.h"
#include "platform/sys/wait.h"
#include "switcher/batches.h"
#include "switcher/command_line.h"
#include "switcher/device_lists.h"
#include "switcher/exit_codes.h"
#include "switcher/options.h"
#include "switcher/os_version.h"
#include "switcher/texts.h"
#include "switcher/write_text.h"

namespace orva::switcher {
namespace {

struct Counts {
    std::uint32_t fireApi = 0;
    std::uint32_t system = 0;
    std::uint32_t legacyHosts = 0;
    bool complete = true;  // every enumeration ran to its end
};

Counts TakeCounts() {
    Counts c;
    const DeviceCount fireApi = CountClassDevices(kFireApiClass);
    const DeviceCount system = CountClassDevices(kSystem1394Class);
    const DeviceList legacy = ListLegacyCameraHosts();
    c.fireApi = fireApi.count;
    c.system = system.count;
    c.legacyHosts = static_cast<std::uint32_t>(legacy.ids.size());
    c.complete = fireApi.complete && system.complete && legacy.complete;
    return c;
}

bool NothingToDo(const Options& o, const Counts& c) {
    if (o.Always()) return false;
    if (o.Load()) return c.system == 0 || c.legacyHosts == 0;
    return !o.Remove() && c.fireApi == 0;
}

// A finishing run on Windows 6.0 that is not elevated starts an elevated copy
// of the program; the copy is told it is one, so that it never starts another.
std::optional<int> Relaunch(const Options& o, const std::string& programPath) {
    if (o.action != Action::FinishInstall || !IsWindowsVista()) return std::nullopt;
    const sys::OsFacts facts = sys::CurrentOsFacts();
    if (facts.elevationQueryOk && facts.elevated) return std::nullopt;
    process::StartRequest request;
    request.program = programPath;
    request.arguments = {kRelaunchedWord};
    request.verb = "runas";
    request.hiddenWindow = true;
    process::ProcessHandle copy;  // not waited for
    if (!process::Start(request, copy)) {
        WriteDebug(kRelaunchFailedText, static_cast<int>(sys::GetLastError()));
        return kExitRelaunchFailed;
    }
    return kExitDone;
}

// The work under the lock, with the window shown; its exit code.
int Work(const Options& o, const Counts& counts) {
    bool ok = counts.complete;
    if (o.Load()) {
        if (counts.fireApi > 0 || !o.Always()) {
            ok = LoadHosts() && ok;
        } else if (!InstallPackages()) {
            return kExitPackageFailed;
        }
        sys::Sleep(kAfterLoadMillis);
    } else {
        ok = Unload() && ok;
        if (o.Remove()) {
            ok = UninstallFireApiPackage() && ok;
            sys::Sleep(kAfterRemoveMillis);
        }
    }
    return ok ? kExitDone : kExitWorkFailed;
}

}  // namespace

int RunSwitcher(std::string_view commandLine, const SwitcherEnvironment& environment) {
    const auto print = [&](const char* text) {
        if (environment.standardOutput) {
            environment.standardOutput(text);
        } else {
            std::fputs(text, stdout);  // program output
            std::fflush(stdout);       // program output
        }
    };
    HeadlessProgressUi headless;
    ProgressUi& ui = environment.ui != nullptr ? *environment.ui : headless;
    if (!ui.Initialise()) {
        print(kFrameworkText);
        return kExitUsage;
    }
    ProgressDialog dialog(ui.CreateDialog());

    const std::optional<Options> options = ReadOptions(SplitCommandLine(commandLine));
    if (!options) {
        print(kUsageText);
        return kExitUsage;
    }
    if (auto code = Relaunch(*options, environment.programPath)) return *code;

    const Counts counts = TakeCounts();
    if (options->OnlyCheck() && !counts.complete) return kExitWorkFailed;
    if (NothingToDo(*options, counts)) {
        if (options->OnlyCheck()) return kExitNothingToDo;
        return counts.complete ? kExitDone : kExitWorkFailed;
    }
    if (options->OnlyCheck()) return kExitSwitchNeeded;

    // One run at a time on the machine: a run that cannot take the lock in
    // time changes nothing.
    shm::CrossProcessLock lock;
    if (!shm::CrossProcessLock::Open(kLockName, lock)) {
        WriteDebug(kLockNotTakenText);
        return kExitLockNotTaken;
    }
    shm::CrossProcessLockOwner owner(lock, kLockWaitMillis);
    if (!owner.Owns()) {
        WriteDebug(kLockNotTakenText);
        return kExitLockNotTaken;
    }
    dialog.Start(options->progressText);
    const int code = Work(*options, counts);
    // The window is closed and its thread ended before the lock is given back.
    dialog.Close();
    owner.Release();
    return code;
}

}  // namespace orva::switcher
