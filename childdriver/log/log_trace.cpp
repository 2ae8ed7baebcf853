// The call trace: start, end and failure lines, and free-form messages.
//
// The depth counter belongs to the calling thread, so calls made at the same
// time on different threads (an application call and a handler on a camera
// thread) each keep their start and end lines written or left out together.
#include <cstdarg>

#include "childdriver/log/cv_log.h"
#include "childdriver/log/keys_text.h"
#include "childdriver/log/line_buffer.h"
#include "childdriver/log/log_state.h"
#include "childdriver/log/message_format.h"

namespace CV {
namespace {

thread_local std::int32_t t_depth = 0;

constexpr Orva_Err kCodeMask = 0xFFFFu;

// Enters one traced call; true when its start line is to be written.
bool EnterCall() {
    const std::int32_t depth = ++t_depth;
    const logstate::LogState& state = logstate::State();
    return logstate::On(state.outputEnabled) &&
           (logstate::On(state.outputNestedCalls) || depth == 1);
}

}  // namespace

std::int32_t logstate::TraceDepth() { return t_depth; }

void CvLogTraceStart(const char* function) {
    if (EnterCall()) CvLogLine("%s start", TextOrNull(function));
}

void CvLogTraceStartParam(const char* function, Orva_Param key) {
    if (EnterCall()) CvLogLine("%s start (%s)", TextOrNull(function), Param32KeyText(key));
}

void CvLogTraceStartParamS32(const char* function, Orva_ParamS32 key) {
    if (EnterCall()) CvLogLine("%s start (%s)", TextOrNull(function), ParamS32KeyText(key));
}

void CvLogTraceStartParam64(const char* function, Orva_Param64 key) {
    if (EnterCall()) CvLogLine("%s start (%s)", TextOrNull(function), Param64KeyText(key));
}

void CvLogTraceStartInfo(const char* function, Orva_Info key) {
    if (EnterCall()) CvLogLine("%s start (%s)", TextOrNull(function), InfoKeyText(key));
}

void CvLogTraceEnd(const char* function, Orva_Err code) {
    const logstate::LogState& state = logstate::State();
    const std::int32_t depth = t_depth;
    if (logstate::On(state.outputEnabled) &&
        (logstate::On(state.outputNestedCalls) || depth <= 1)) {
        if ((code & kCodeMask) != 0) {
            CvLogErrorEnd(function, code);
        } else if (depth > 1) {
            CvLogLine("%s end (error code %u)\n", TextOrNull(function), 0u);
        } else {
            CvLogLine("%s end (error code %u)\n\n", TextOrNull(function), 0u);
        }
    }
    --t_depth;
}

void CvLogErrorEnd(const char* function, Orva_Err code) {
    if (!logstate::On(logstate::State().outputEnabled)) return;
    LineBuffer text;
    text.Append("%s ending because %s", TextOrNull(function), ErrorCodeLogText(code));
    const unsigned number = code & kCodeMask;
    if (t_depth < 2) {
        CvLogLine("%s (error %u)\n\n", text.c_str(), number);
    } else {
        CvLogLine("%s (error %u)", text.c_str(), number);
    }
}

void CvLogMessage(const char* function, const char* format, ...) {
    if (!logstate::On(logstate::State().outputEnabled)) return;
    LineBuffer message;
    std::va_list args;
    va_start(args, format);
    AppendMessage(message, format, args);
    va_end(args);
    CvLogLine("%s - %s", TextOrNull(function), message.c_str());
}

}  // namespace CV
