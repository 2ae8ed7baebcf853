// Where the HAL reports what it had to give up on (a switcher run that did not
// end, a thread that outlived its clean-up). By default the text goes to
// standard error; the driver may route it to its debugger output.
#pragma once

namespace hal {

using DiagnosticSink = void (*)(const char* text);

// Installs sink (null restores standard error) and returns the previous one.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

// Formats one line (truncated to a fixed length) and hands it to the sink.
void Diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace hal
