#include "platform/shm/process_identity.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace orva::shm {
namespace {

struct ProcStat {
    char state = '?';
    unsigned long long startTime = 0;
};

// Reads state and start time from /proc/<pid>/stat. The command name in
// parentheses may hold anything, so fields are counted after the last ')'.
bool ReadStat(pid_t pid, ProcStat& out) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in) return false;
    std::string line;
    if (!std::getline(in, line)) return false;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // Field 3 is the state, field 22 the start time.
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 3) out.state = field.empty() ? '?' : field[0];
        if (index == 22) {
            out.startTime = std::strtoull(field.c_str(), nullptr, 10);
            return true;
        }
    }
    return false;
}

std::uint64_t MakeToken(pid_t pid, unsigned long long startTime) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pid)) << 32) |
           (startTime & 0xFFFFFFFFull);
}

}  // namespace

std::uint64_t ProcessToken(pid_t pid) {
    ProcStat stat;
    if (pid <= 0 || !ReadStat(pid, stat)) return 0;
    return MakeToken(pid, stat.startTime);
}

std::uint64_t SelfToken() {
    // Computed per call: a forked child is another process with another token.
    return ProcessToken(::getpid());
}

bool TokenAlive(std::uint64_t token) {
    const auto pid = static_cast<pid_t>(token >> 32);
    ProcStat stat;
    if (pid <= 0 || !ReadStat(pid, stat)) return false;
    if (stat.state == 'Z' || stat.state == 'X') return false;
    return MakeToken(pid, stat.startTime) == token;
}

}  // namespace orva::shm
