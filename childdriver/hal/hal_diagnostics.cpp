/*
 * Formats HAL messages and passes them to one process-wide sink, which can be swapped while other
 * threads report.
 */
#include "childdriver/hal/hal_diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace hal {
namespace {

void ToStandardError(const char* text) { std::fprintf(stderr, "%s\n", text); }

// Never null, since SetDiagnosticSink replaces null with the default; Diagnostic therefore calls
// it unchecked.
std::atomic<DiagnosticSink> gSink{&ToStandardError};

}  // namespace

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) {
    return gSink.exchange(sink != nullptr ? sink : &ToStandardError);
}

void Diagnostic(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gSink.load()(text);
}

}  // namespace hal
