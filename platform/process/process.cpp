/*
 * Starts programs with posix_spawn and follows them through ProcessHandle, which holds the id of
 * one child process. Start builds the arguments and environment and fills a handle; Wait polls the
 * child and stores its exit code, which ExitCode gives out only after a Wait has seen the end. A
 * handle dropped before that passes its id to one mutex-guarded list shared by all handles, which
 * later starts and drops clear of ended processes. The last functions rebuild the command line and
 * path of the running program from /proc.
 */
#include "platform/process/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fstream>
#include <iterator>

#include "platform/sys/clock.h"
#include "platform/sys/last_error.h"
#include "platform/sys/os_facts.h"

extern char** environ;

namespace orva::process {
namespace {

namespace sys = orva::sys;

constexpr const char* kVerbs[] = {"open", "runas"};

// The longest real pause between two looks at a running process.
constexpr auto kPollSlice = std::chrono::milliseconds(2);

bool KnownVerb(const std::string& verb) {
    return std::any_of(std::begin(kVerbs), std::end(kVerbs),
                       [&](const char* v) { return verb == v; });
}

std::uint32_t DecodeStatus(int status) {
    if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
    // A process killed by signal 9 gives 137, the value shells report.
    if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return 0;
}

// Processes whose handles were dropped while they ran. No thread waits for
// them: the library that started them may be unloaded before they end, and
// a waiting thread would then return into code that is gone. Instead each
// start and each drop reaps those that have ended, so at most the processes
// that ended since the last such call are left as zombies.
class DroppedProcesses {
public:
    void Add(pid_t pid) {
        std::lock_guard lock(mutex_);
        pids_.push_back(pid);
    }
    void ReapEnded() {
        std::lock_guard lock(mutex_);
        std::erase_if(pids_, [](pid_t pid) {
            int status = 0;
            pid_t r;
            // Without the retry an interrupted call would leave r at -1 and drop a process that
            // still runs from the list; a result of 0 means it is running and stays.
            while ((r = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
            }
            return r != 0;  // reaped, or no child of ours any more
        });
    }

private:
    std::mutex mutex_;
    std::vector<pid_t> pids_;
};

DroppedProcesses& Dropped() {
    static DroppedProcesses dropped;
    return dropped;
}

}  // namespace

ProcessHandle::~ProcessHandle() { Release(); }

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : pid_(other.pid_),
      ended_(other.ended_),
      exitCode_(other.exitCode_),
      verb_(std::move(other.verb_)) {
    // The source must give up the id, or both destructors would act on the same process.
    other.pid_ = -1;
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        Release();
        pid_ = other.pid_;
        ended_ = other.ended_;
        exitCode_ = other.exitCode_;
        verb_ = std::move(other.verb_);
        other.pid_ = -1;
    }
    return *this;
}

void ProcessHandle::Release() {
    // An ended process was already reaped by Wait; its id may have been given to a new process
    // since, so it must not be listed.
    if (pid_ > 0 && !ended_) Dropped().Add(pid_);
    Dropped().ReapEnded();
    pid_ = -1;
    ended_ = false;
}

sys::WaitResult ProcessHandle::Wait(std::uint64_t timeoutMillis) {
    if (pid_ <= 0) {
        sys::SetLastError(sys::kErrorInvalidHandle);
        return sys::WaitResult::Failed;
    }
    const std::uint64_t deadline = sys::DeadlineAfterMillis(timeoutMillis);
    sys::Clock& clock = sys::CurrentClock();
    // A process already seen to end skips the loop, so repeated waits succeed without a second
    // waitpid, which would fail.
    while (!ended_) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            ended_ = true;
            exitCode_ = DecodeStatus(status);
            break;
        }
        if (r < 0 && errno != EINTR) {
            sys::SetLastError(sys::ErrorFromErrno(errno));
            return sys::WaitResult::Failed;
        }
        // Checked after the look at the process, so an end is noticed even when the deadline has
        // already passed.
        if (timeoutMillis != sys::kInfinite && clock.NowMicros() >= deadline) {
            return sys::WaitResult::TimedOut;
        }
        // The process ends in real time; the time-out runs on the current clock.
        std::this_thread::sleep_for(kPollSlice);
    }
    return sys::WaitResult::Signalled;
}

// Only Wait finds out that a process has ended, so one that has finished but was not waited for
// still counts as active. On failure code is left as it was.
bool ProcessHandle::ExitCode(std::uint32_t& code) const {
    if (pid_ <= 0 || !ended_) {
        sys::SetLastError(pid_ <= 0 ? sys::kErrorInvalidHandle : sys::kErrorStillActive);
        return false;
    }
    code = exitCode_;
    return true;
}

bool Start(const StartRequest& request, ProcessHandle& out) {
    Dropped().ReapEnded();
    if (request.program.empty() || request.program.front() != '/' || !KnownVerb(request.verb)) {
        sys::SetLastError(sys::kErrorInvalidParameter);
        return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const auto& a : request.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const bool elevate = request.verb == "runas";
    if (elevate && sys::CurrentOsFacts().userRefusesElevation) {
        sys::SetLastError(sys::kErrorCancelled);
        return false;
    }

    // The inherited environment with the verb in place of any earlier one; an
    // elevated start also gives the program elevated administrator facts.
    std::vector<std::string> own = {std::string(kVerbVariable) + "=" + request.verb};
    if (elevate) {
        own.push_back(std::string(sys::kElevatedVariable) + "=1");
        own.push_back(std::string(sys::kAdministratorVariable) + "=1");
    }
    std::vector<char*> envp;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const bool replaced = std::any_of(own.begin(), own.end(), [&](const std::string& entry) {
            // The compared prefix includes the '=', so an entry NAME=1 replaces NAME=0 but leaves
            // NAME2=0 alone.
            const std::size_t prefix = entry.find('=') + 1;
            return std::strncmp(*e, entry.c_str(), prefix) == 0;
        });
        if (!replaced) envp.push_back(*e);
    }
    // own must be complete before pointers into its entries are taken, as another push_back could
    // move the strings.
    for (auto& entry : own) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int err =
        ::posix_spawn(&pid, request.program.c_str(), nullptr, nullptr, argv.data(), envp.data());
    // posix_spawn returns the error number itself, so errno is not consulted here.
    if (err != 0) {
        sys::SetLastError(sys::ErrorFromErrno(err));
        return false;
    }
    ProcessHandle handle;
    handle.pid_ = pid;
    handle.verb_ = request.verb;
    // The assignment releases a process that out held before; on the failures above out stays
    // untouched.
    out = std::move(handle);
    return true;
}

std::string JoinCommandLine(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& w : words) {
        if (!line.empty()) line += ' ';
        // An empty word is quoted so that it stays visible: the words /bin/x, a b and an empty one
        // give /bin/x "a b" "".
        const bool quote = w.empty() || w.find_first_of(" \t\r\n") != std::string::npos;
        line += quote ? "\"" + w + "\"" : w;
    }
    return line;
}

std::string CurrentCommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    std::size_t start = 0;
    // Each word ends in a zero byte, so the loop stops after the last one without adding an empty
    // word, while an empty argument between two others is kept.
    while (start < raw.size()) {
        const std::size_t end = raw.find('\0', start);
        words.push_back(
            raw.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Word 0 is the program's own path.
    if (!words.empty()) {
        const std::string self = CurrentProgramPath();
        if (!self.empty()) words[0] = self;
    }
    return JoinCommandLine(words);
}

std::string CurrentProgramPath() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A completely filled buffer may hold a cut-off path, so it counts as a failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace orva::process
