// Starting and stopping the log, its time, and writing one record.
#include "childdriver/log/cv_log.h"

#include <time.h>

#include <cstdarg>
#include <mutex>

#include "childdriver/log/line_buffer.h"
#include "childdriver/log/log_state.h"
#include "platform/debug_output/console.h"
#include "platform/debug_output/debug_output.h"
#include "platform/sys/clock.h"

namespace CV {
namespace {

constexpr const char* kConsoleTitle = "Orva : Debug Console";
constexpr std::uint16_t kConsoleWhiteOnBlack = 7;
constexpr const char* kClosingRecord = "\n------------------------------------------------\n\n";

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// "MM:SS.mmm " with the time since the log started.
void AppendElapsedPrefix(LineBuffer& out) {
    std::int64_t elapsed = orva::sys::CurrentClock().WallMicros() -
                           logstate::State().startMicros.load(std::memory_order_relaxed);
    if (elapsed < 0) elapsed = 0;  // the wall clock was set back
    // Seconds and milliseconds wrap but minutes keep counting past 59: 3,725,042,000 microseconds
    // print as "62:05.042 ".
    const long long minutes = elapsed / (60 * kMicrosPerSecond);
    const long long seconds = (elapsed / kMicrosPerSecond) % 60;
    const long long millis = (elapsed / 1000) % 1000;
    out.Append("%02lld:%02lld.%03lld ", minutes, seconds, millis);
}

// The outputToFile switch alone picks the target. A record sent to the file while none is open is
// dropped by LogFile::Write, not redirected to the debugger output.
void SendRecord(const LineBuffer& record) {
    logstate::LogState& state = logstate::State();
    if (logstate::On(state.outputToFile)) {
        state.file.Write(record.view());
    } else {
        orva::dbgout::Write(record.view());
    }
}

}  // namespace

// The start time is stored first because record prefixes are counted from it, and the switches are
// read before the file step that depends on them.
void CvLogOpen() {
    logstate::LogState& state = logstate::State();
    state.startMicros.store(orva::sys::CurrentClock().WallMicros(), std::memory_order_relaxed);

    orva::console::ReopenStdout("CONOUT$", "wt");
    orva::console::SetTitle(kConsoleTitle);
    orva::console::SetTextAttribute(kConsoleWhiteOnBlack);

    logstate::ReadSwitches(state);

    // A file is open only while both switches are on.
    state.file.Close();
    if (logstate::On(state.outputToFile) && logstate::On(state.outputEnabled) &&
        !state.file.OpenAppend(state.filePath)) {
        // Goes straight to the debugger output, because SendRecord would pick the file that has
        // just failed to open.
        LineBuffer message;
        message.Append(
            "CvLog() - cannot output to file.  The file path %s is invalid or not accessable",
            state.filePath.c_str());
        orva::dbgout::Write(message.view());
    }
}

void CvLogClose() { logstate::State().file.CloseWith(kClosingRecord); }

int CvLogTimeOfDay(std::int64_t* seconds, std::int64_t* micros, std::int32_t* zoneMinutes,
                   std::int32_t* dst) {
    const std::int64_t wall = orva::sys::CurrentClock().WallMicros();
    std::int64_t whole = wall / kMicrosPerSecond;
    std::int64_t part = wall % kMicrosPerSecond;
    // Division truncates toward zero, so a time before 1970 is shifted to keep the microseconds
    // non-negative: -1 becomes -1 seconds and 999,999 microseconds.
    if (part < 0) {
        part += kMicrosPerSecond;
        --whole;
    }
    if (seconds != nullptr) *seconds = whole;
    if (micros != nullptr) *micros = part;
    if (zoneMinutes != nullptr || dst != nullptr) {
        // tzset fills timezone and daylight, so it has to run before either is read; the flag
        // limits this to one run per process.
        static std::once_flag zoneReady;
        std::call_once(zoneReady, [] { ::tzset(); });
        // timezone counts seconds west of UTC, so a zone one hour east holds -3600 and yields -60.
        if (zoneMinutes != nullptr) *zoneMinutes = static_cast<std::int32_t>(::timezone / 60);
        if (dst != nullptr) *dst = ::daylight;
    }
    return 0;
}

// A null format still sends a record, holding just the time prefix.
void CvLogLine(const char* format, ...) {
    LineBuffer record;
    AppendElapsedPrefix(record);
    if (format != nullptr) {
        std::va_list args;
        va_start(args, format);
        record.AppendV(format, args);
        va_end(args);
    }
    SendRecord(record);
}

}  // namespace CV
