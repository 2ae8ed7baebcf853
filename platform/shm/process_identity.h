// Identifies a process across process boundaries, so that a record left by a
// process that has ended can be recognised as such.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace orva::shm {

// A non-zero token of the process: its id and the low bits of its start time,
// so that a later process that reuses the id gets another token.
std::uint64_t ProcessToken(pid_t pid);

// The calling process's token.
std::uint64_t SelfToken();

// True while the process the token names runs (a process that has ended but
// has not been reaped yet counts as ended).
bool TokenAlive(std::uint64_t token);

}  // namespace orva::shm
