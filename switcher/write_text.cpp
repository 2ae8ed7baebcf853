/*
 * Sends text to the debugger output, with any code formatted in through a 256-byte buffer that
 * cuts longer messages.
 */
#include "switcher/write_text.h"

#include <cstdio>

#include "platform/debug_output/debug_output.h"

namespace orva::switcher {

void WriteDebug(const char* text) { dbgout::Write(text); }

void WriteDebug(const char* text, int code) {
    char message[256];
    std::snprintf(message, sizeof message, text, code);
    dbgout::Write(message);
}

}  // namespace orva::switcher
