// A stand-in for the FireWire driver switcher "Tolvane", for tests of the runs
// the driver makes. It switches nothing: it records each run and exits with a
// configured code.
//
// Environment:
//   ORVA_SIM_SWITCHER_RECORD  file to which each run appends one line:
//                             the verb it was started with (ORVA_SHELL_VERB,
//                             "-" when none), then its arguments, blank-separated.
//   ORVA_SIM_SWITCHER_EXITS   exit codes by command line, ';'-separated
//                             "ARGUMENTS=CODE" entries, for example
//                             "/loadub /onlycheck=2;/loadub=0". CODE "hang"
//                             makes the run block until it is killed; it then
//                             writes its process id to RECORD.pid first.
//
// Without an entry a run exits as a switcher with nothing to do: 3 for a
// check, 0 for a move, and 1 with the usage text for an unknown first option.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int kHang = -1000;

struct DefaultExit {
    const char* arguments;
    int code;
};

constexpr DefaultExit kDefaults[] = {
    {"/loadub /onlycheck", 3},
    {"/loadub", 0},
    {"/unloadub /onlycheck", 3},
    {"/unloadub", 0},
};

constexpr int kUsageExit = 1;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The exit code configured for the command line, if any.
bool ConfiguredExit(const std::string& commandLine, int& code) {
    const std::string table = Env("ORVA_SIM_SWITCHER_EXITS");
    std::size_t start = 0;
    while (start <= table.size()) {
        std::size_t end = table.find(';', start);
        if (end == std::string::npos) end = table.size();
        const std::string entry = table.substr(start, end - start);
        const std::size_t eq = entry.rfind('=');
        if (eq != std::string::npos && entry.substr(0, eq) == commandLine) {
            const std::string value = entry.substr(eq + 1);
            code = value == "hang" ? kHang : std::atoi(value.c_str());
            return true;
        }
        start = end + 1;
    }
    return false;
}

void Append(const std::string& path, const std::string& line) {
    if (path.empty()) return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

[[noreturn]] void Hang(const std::string& record) {
    if (!record.empty()) {
        const std::string pidFile = record + ".pid";
        const std::string pid = std::to_string(::getpid());
        const std::string tmp = pidFile + ".tmp";
        Append(tmp, pid);
        std::rename(tmp.c_str(), pidFile.c_str());
    }
    // Let go of inherited output, so that nobody waits on it for this process.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    const std::string verb = Env("ORVA_SHELL_VERB");
    const std::string record = Env("ORVA_SIM_SWITCHER_RECORD");
    Append(record,
           (verb.empty() ? "-" : verb) + (commandLine.empty() ? "" : " ") + commandLine + "\n");

    int code = 0;
    if (!ConfiguredExit(commandLine, code)) {
        code = kUsageExit;
        for (const auto& d : kDefaults) {
            if (commandLine == d.arguments) code = d.code;
        }
        if (code == kUsageExit) {
            std::fputs("Please use either /loadub or /unloadub to switch adapters.\n", stderr);
        }
    }
    if (code == kHang) Hang(record);
    return code;
}
