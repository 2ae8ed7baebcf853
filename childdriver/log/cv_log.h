// The driver's debug log: a trace of every API call with optional dumps of
// parameters, settings records, info values, frame records and sparse lists.
//
// Switched by DWORD values under HKEY_LOCAL_MACHINE\SOFTWARE\Corvanta\Orva;
// records go to the debugger output or, with outputToFile, are appended to the
// file named by outputFilePath, each followed by its terminating zero byte.
//
// Each thread counts the traced calls it is inside of, so calls running at
// the same time on different threads keep their start and end lines paired.
// Records are formatted into 1024-byte buffers and cut to fit; names, paths
// and messages from callers are printed as text, never read as formats.
#pragma once

#include <cstdint>

#include "childdriver/orva_api.h"

namespace CV {

// Starts the log: start time, console title, registry switches, log file.
void CvLogOpen();
// Stops the log: closing record, file closed.
void CvLogClose();

// Wall-clock time since 1970 (seconds and microseconds) and the time-zone pair
// (minutes west of UTC, daylight-saving flag). Either pointer may be null.
int CvLogTimeOfDay(std::int64_t* seconds, std::int64_t* micros, std::int32_t* zoneMinutes,
                   std::int32_t* dst);

// One record with the elapsed-time prefix. printf-style.
void CvLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "%s - %s" with the function name and a message in the log's own small
// format language: %c character, %d signed 32-bit, %s text, %l unsigned 64-bit.
void CvLogMessage(const char* function, const char* format, ...);

void CvLogTraceStart(const char* function);
void CvLogTraceStartParam(const char* function, Orva_Param key);
void CvLogTraceStartParamS32(const char* function, Orva_ParamS32 key);
void CvLogTraceStartParam64(const char* function, Orva_Param64 key);
void CvLogTraceStartInfo(const char* function, Orva_Info key);
void CvLogTraceEnd(const char* function, Orva_Err code);
void CvLogErrorEnd(const char* function, Orva_Err code);

void OrvaDebugOutputSetting32(Orva_Param key, std::uint32_t value);
void OrvaDebugOutputSettingS32(Orva_ParamS32 key, std::int32_t value);
void OrvaDebugOutputSetting64(Orva_Param64 key, std::uint64_t value);
void OrvaDebugOutputGetInfo(Orva_Info key, std::uint32_t value);
void OrvaDebugOutputSettings(const char* caller, const Orva_Settings* settings);
void OrvaDebugOutputChangedSettings(const char* caller, const Orva_Settings* previous,
                                    const Orva_Settings* current);
void OrvaDebugOutputFrame(const char* caller, const Orva_Frame* frame);
void OrvaDebugOutputSparseTable(const char* caller, Orva_Param key, const std::uint32_t* values,
                                std::int32_t count);

}  // namespace CV
