// A fixed 1024-byte text buffer that formats with truncation: whatever is
// appended past its end is cut off, and the text stays terminated.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string_view>

namespace CV {

class LineBuffer {
public:
    static constexpr std::size_t kCapacity = 1024;  // bytes, terminating zero included

    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendV(const char* format, std::va_list args) __attribute__((format(printf, 2, 0)));
    void AppendText(std::string_view text);
    void AppendChar(char c);

    const char* c_str() const { return text_; }
    std::size_t size() const { return length_; }
    std::string_view view() const { return {text_, length_}; }

private:
    char text_[kCapacity] = {};
    std::size_t length_ = 0;
};

// Text for a name that may be null.
inline const char* TextOrNull(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace CV
