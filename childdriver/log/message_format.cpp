/*
 * Expands the log's own format language into a line buffer: a '%' and the character after it are
 * taken as a pair, and the rest is copied one character at a time.
 */
#include "childdriver/log/message_format.h"

#include <cinttypes>
#include <cstdint>

namespace CV {

void AppendMessage(LineBuffer& out, const char* format, std::va_list args) {
    if (format == nullptr) return;
    for (const char* p = format; *p != '\0'; ++p) {
        // A '%' at the very end has no partner and is copied like text, so the loop never steps
        // over the terminating zero.
        if (*p != '%' || p[1] == '\0') {
            out.AppendChar(*p);
            continue;
        }
        switch (p[1]) {
            case 'c':
                out.AppendChar(static_cast<char>(va_arg(args, int)));
                break;
            case 'd':
                out.Append("%" PRId32, static_cast<std::int32_t>(va_arg(args, int)));
                break;
            case 's':
                out.AppendText(TextOrNull(va_arg(args, const char*)));
                break;
            case 'l':
                out.Append("%" PRIu64,
                           static_cast<std::uint64_t>(va_arg(args, unsigned long long)));
                break;
            default:
                out.AppendChar('%');
                out.AppendChar(p[1]);
                break;
        }
        ++p;
    }
}

}  // namespace CV
