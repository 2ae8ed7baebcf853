/*
 * Runs the external switcher in two stages: a check-only run first, then the actual move if the
 * check's exit code asks for it. RunOnce starts a process and waits a limited time for it, and
 * gives an empty result when no exit code could be had. Callers get no status back, so a failed
 * switch does not stop the HAL from opening or closing.
 */
#include "childdriver/hal/hal_switcher.h"

#include <optional>
#include <vector>

#include "childdriver/hal/hal_diagnostics.h"
#include "platform/process/process.h"
#include "platform/sys/known_folders.h"

namespace hal {
namespace {

namespace sys = orva::sys;
namespace process = orva::process;

constexpr const char* kSwitcherRelativePath = "/Corvanta/Tolvane.exe";
constexpr const char* kCheckOnly = "/onlycheck";
constexpr const char* kCheckVerb = "open";

struct DirectionOption {
    SwitchDirection direction;
    const char* option;
};

constexpr DirectionOption kOptions[] = {
    {SwitchDirection::Load, "/loadub"},
    {SwitchDirection::Unload, "/unloadub"},
};

const char* OptionFor(SwitchDirection direction) {
    for (const auto& o : kOptions) {
        if (o.direction == direction) return o.option;
    }
    return kOptions[0].option;
}

std::string Joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& a : arguments) text += (text.empty() ? "" : " ") + a;
    return text;
}

// One run of the switcher; its exit code when it ran to its end in time.
std::optional<std::uint32_t> RunOnce(const std::string& path, std::vector<std::string> arguments,
                                     const char* verb) {
    process::StartRequest request;
    request.program = path;
    // The parameter is empty after this move, so the time-out message below reads the arguments
    // from the request.
    request.arguments = std::move(arguments);
    request.verb = verb;
    request.hiddenWindow = true;
    process::ProcessHandle run;
    if (!process::Start(request, run)) return std::nullopt;  // no switcher: nothing to switch
    if (run.Wait(kSwitcherRunTimeoutMillis) != sys::WaitResult::Signalled) {
        Diagnostic("HAL: switcher run \"%s\" did not end within %llu s; going on without it",
                   Joined(request.arguments).c_str(),
                   static_cast<unsigned long long>(kSwitcherRunTimeoutMillis / 1000));
        // Same result as a failed start: a check that overruns counts as no switch needed.
        return std::nullopt;
    }
    std::uint32_t code = 0;
    if (!run.ExitCode(code)) return std::nullopt;
    return code;
}

}  // namespace

std::string SwitcherPath() { return sys::CommonProgramFilesFolder() + kSwitcherRelativePath; }

// Picks "open" when the process may already move the driver, otherwise "runas" to ask for
// elevation. Only version 6.0 goes by the elevation query: an administrator who is not elevated
// gets "runas" there but "open" on 6.1.
const char* MoveVerb(const sys::OsFacts& facts) {
    const bool vista = facts.platformNt && facts.major == 6 && facts.minor == 0;
    const bool mayMove = vista ? (facts.elevationQueryOk && facts.elevated) : facts.administrator;
    return mayMove ? "open" : "runas";
}

void RunSwitcher(SwitchDirection direction) {
    const std::string path = SwitcherPath();
    const char* option = OptionFor(direction);
    // An empty optional compares unequal to any code, so a check that did not start, overran or
    // gave no exit code also ends here.
    if (RunOnce(path, {option, kCheckOnly}, kCheckVerb) != kSwitchNeeded) return;
    // The move's exit code changes nothing here; one that reports a failure is
    // written down.
    const auto code = RunOnce(path, {option}, MoveVerb(sys::CurrentOsFacts()));
    if (code && *code != 0) {
        Diagnostic("HAL: switcher run \"%s\" ended with exit code %u", option, *code);
    }
}

}  // namespace hal
