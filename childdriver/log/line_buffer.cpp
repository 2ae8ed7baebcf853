/*
 * Appends formatted or plain text to a fixed buffer, cutting at the end while keeping length_ at
 * 1023 or less and a zero byte at text_[length_].
 */
#include "childdriver/log/line_buffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace CV {

void LineBuffer::Append(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    AppendV(format, args);
    va_end(args);
}

void LineBuffer::AppendV(const char* format, std::va_list args) {
    const std::size_t room = kCapacity - length_;
    if (room <= 1) return;
    const int wanted = std::vsnprintf(text_ + length_, room, format, args);
    if (wanted < 0) {
        text_[length_] = '\0';
        return;
    }
    // vsnprintf returns the uncut length, so it is capped: at length 1020, ten wanted characters
    // add three.
    length_ += std::min(static_cast<std::size_t>(wanted), room - 1);
}

void LineBuffer::AppendText(std::string_view text) {
    const std::size_t n = std::min(text.size(), kCapacity - 1 - length_);
    std::memcpy(text_ + length_, text.data(), n);
    length_ += n;
    text_[length_] = '\0';
}

void LineBuffer::AppendChar(char c) { AppendText(std::string_view(&c, 1)); }

}  // namespace CV
