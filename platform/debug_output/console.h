// The process console, as far as the driver touches it: reopening standard
// output on the console, its title and its text attribute.
//
// On Linux the process has no console of its own to reopen, so standard
// output is left alone; the calls are recorded so that tests can read what
// the driver asked for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orva::console {

// What the driver has asked of the console so far.
struct State {
    int reopenCount = 0;          // calls of ReopenStdout
    std::string device;           // device of the last reopen ("CONOUT$")
    std::string mode;             // mode of the last reopen ("wt")
    std::string title;            // last title set
    std::uint16_t attribute = 0;  // last text attribute set
};

// Reopens standard output on the console device. Never fails visibly: a
// process without a console simply keeps its standard output.
void ReopenStdout(std::string_view device, std::string_view mode);
void SetTitle(std::string_view title);
void SetTextAttribute(std::uint16_t attribute);

State Snapshot();
// Forgets everything recorded (tests).
void Reset();

}  // namespace orva::console
