// Runs a shell command line for the launcher's program tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace orva::launcher::testing {

// Runs `command` (stderr should be redirected into stdout by the caller),
// appends everything it writes to `output`; its exit code, -1 when it did
// not exit normally.
inline int RunCommand(const std::string& command, std::string& output) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace orva::launcher::testing
