/*
 * Routes each diagnostic message to one destination. Write first offers it to the capture in force
 * and otherwise reads ORVA_DEBUG_OUTPUT to choose standard error, a file or nothing;
 * WriteFormatted builds its text and passes it through Write. Captures form a chain through
 * previous_, whose head is shared by the process and guarded by CaptureMutex, while each capture
 * guards its own list with mutex_.
 */
#include "platform/debug_output/debug_output.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace orva::dbgout {
namespace {

constexpr std::string_view kFilePrefix = "file:";

// The capture in force; guarded by CaptureMutex so a message never reaches a
// capture that is being destroyed.
std::mutex& CaptureMutex() {
    static std::mutex m;
    return m;
}

ScopedCapture*& CurrentCapture() {
    static ScopedCapture* capture = nullptr;
    return capture;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Writes the message and, if it has none, a closing line break.
void WriteAsLine(std::FILE* out, std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), out);
    // The empty check comes first because back() is undefined on an empty view; an empty message
    // becomes a bare line break.
    if (message.empty() || message.back() != '\n') std::fputc('\n', out);
    std::fflush(out);
}

}  // namespace

void Write(std::string_view message) {
    {
        // Held through Add, so a capture's destructor waits until the message is stored. Lock
        // order is CaptureMutex, then the capture's mutex_.
        std::lock_guard lock(CaptureMutex());
        if (ScopedCapture* capture = CurrentCapture()) {
            capture->Add(message);
            return;
        }
    }
    const char* env = std::getenv("ORVA_DEBUG_OUTPUT");
    const std::string_view target = env ? env : "";
    if (target == "none") return;
    if (target.substr(0, kFilePrefix.size()) == kFilePrefix) {
        const std::string path(target.substr(kFilePrefix.size()));
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "ab"));
        if (file) WriteAsLine(file.get(), message);
        return;
    }
    WriteAsLine(stderr, message);
}

void WriteFormatted(const char* format, ...) {
    char text[kMaxFormatted + 1];
    std::va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) return;
    // vsnprintf returns the untruncated length, so a 551-character result must be clamped to the
    // 511 characters present in text.
    Write(std::string_view(text,
                           std::min<std::size_t>(static_cast<std::size_t>(length), kMaxFormatted)));
}

ScopedCapture::ScopedCapture() {
    std::lock_guard lock(CaptureMutex());
    previous_ = CurrentCapture();
    CurrentCapture() = this;
}

ScopedCapture::~ScopedCapture() {
    std::lock_guard lock(CaptureMutex());
    // Restoring previous_ is right only when captures end in reverse order of creation.
    CurrentCapture() = previous_;
}

std::vector<std::string> ScopedCapture::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

void ScopedCapture::Clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

void ScopedCapture::Add(std::string_view message) {
    std::lock_guard lock(mutex_);
    messages_.emplace_back(message);
}

}  // namespace orva::dbgout
