// The small format language of the log's messages: "%c" a character, "%d" a
// signed 32-bit integer, "%s" a text, "%l" an unsigned 64-bit integer in
// decimal. Every other character, and a '%' before any other character, is
// copied as it stands, so no caller text is ever read as a printf format.
#pragma once

#include <cstdarg>

#include "childdriver/log/line_buffer.h"

namespace CV {

void AppendMessage(LineBuffer& out, const char* format, std::va_list args);

}  // namespace CV
