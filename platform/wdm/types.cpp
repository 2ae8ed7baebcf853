/*
 * Fills, copies and converts counted strings, whose lengths are in bytes while their buffers are
 * indexed by 16-bit unit, hence the factors of two. The rest turns pool tags and printf-style
 * messages into plain text for diagnostics.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/debug_output/debug_output.h"
#include "platform/wdm/debug_print.h"
#include "platform/wdm/types.h"

namespace orva::wdm {

void RtlInitUnicodeString(PUNICODE_STRING str, const WCHAR* text) {
    std::size_t n = 0;
    if (text != nullptr) {
        while (text[n] != 0) ++n;
    }
    str->Buffer = const_cast<PWCH>(text);
    str->Length = static_cast<USHORT>(n * 2);
    // Room for the terminator counts here but not in Length: u"abc" gives Length 6 and
    // MaximumLength 8, null text gives 0 and 0.
    str->MaximumLength = static_cast<USHORT>(text == nullptr ? 0 : n * 2 + 2);
}

void RtlCopyUnicodeString(PUNICODE_STRING destination, PCUNICODE_STRING source) {
    if (source == nullptr || source->Buffer == nullptr) {
        destination->Length = 0;
        return;
    }
    const USHORT n = std::min(source->Length, destination->MaximumLength);
    std::memcpy(destination->Buffer, source->Buffer, n);
    destination->Length = n;
    // The terminator is optional: 6 bytes copied into a buffer of 8 get one, into a buffer of 6
    // they do not.
    if (n + 2 <= destination->MaximumLength) destination->Buffer[n / 2] = 0;
}

std::u16string ToU16(PCUNICODE_STRING str) {
    if (str == nullptr || str->Buffer == nullptr) return {};
    return std::u16string(str->Buffer, str->Length / 2);
}

std::string Narrow(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::string TagName(ULONG tag) {
    std::string name;
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first, the order in which MakeTag packs the characters.
        const char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
        name.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    }
    return name;
}

ULONG DbgPrint(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return 0;
    dbgout::Write(text);
    return 0;
}

}  // namespace orva::wdm
