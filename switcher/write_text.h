// Writes one of the switcher's debugger texts (texts.h), with its code.
#pragma once

namespace orva::switcher {

void WriteDebug(const char* text);
// text holds one "%d", which receives code (a system code as a signed value).
void WriteDebug(const char* text, int code);

}  // namespace orva::switcher
