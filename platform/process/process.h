// Starting a program and waiting for it to end.
//
// A program is started from its path and an argument vector with posix_spawn,
// never through a shell, so no argument is ever interpreted. The verb a caller
// asks for ("open", or "runas" to ask for elevation) is recorded: the child
// finds it in ORVA_SHELL_VERB, and the handle keeps it. Whether a process is
// elevated is a fact of platform/sys (os_facts.h): a program started with
// "runas" runs elevated and as an administrator (its facts say so), unless the
// facts say the user refuses elevation; then Start fails with 1223 (cancelled)
// and starts nothing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/wait.h"

namespace orva::process {

// The environment variable through which a started program sees its verb.
inline constexpr const char* kVerbVariable = "ORVA_SHELL_VERB";

struct StartRequest {
    std::string program;                 // absolute path of the program
    std::vector<std::string> arguments;  // without the program itself
    std::string verb = "open";           // "open" or "runas"
    bool hiddenWindow = true;            // no window to show on Linux; recorded
};

// A started process. Dropping a handle of a process that still runs leaves the
// process running; once it has ended it is reaped by the next Start or the
// next drop of a handle (no thread waits for it).
class ProcessHandle {
public:
    ProcessHandle() = default;
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    // Waits up to timeoutMillis on the current clock for the process to end.
    orva::sys::WaitResult Wait(std::uint64_t timeoutMillis = orva::sys::kInfinite);

    // The exit code once the process has ended (a process ended by a signal
    // gives 128 + the signal number). False while it runs or with no process.
    bool ExitCode(std::uint32_t& code) const;

    bool Valid() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    const std::string& Verb() const { return verb_; }

private:
    friend bool Start(const StartRequest&, ProcessHandle&);
    void Release();

    pid_t pid_ = -1;
    bool ended_ = false;
    std::uint32_t exitCode_ = 0;
    std::string verb_;
};

// Starts the program. False, with the last error (platform/sys/last_error.h)
// set, when the path is not absolute, the verb is unknown or the program
// cannot be started.
bool Start(const StartRequest& request, ProcessHandle& out);

// The command line of the running process as one string: its program path and
// arguments joined by blanks, a word that holds a blank, tab, carriage return
// or line feed, or is empty, in double quotes.
std::string CurrentCommandLine();
// Joins words into a command line by the same rule.
std::string JoinCommandLine(const std::vector<std::string>& words);

// The absolute path of the running program itself; empty when unknown.
std::string CurrentProgramPath();
}  // namespace orva::process
