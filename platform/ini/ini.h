// Private-profile INI files: "[section]" headers and "key=value" lines.
//
// Section and key names compare without regard to case; the first of repeated
// sections or keys wins; blanks around names and values are trimmed. Lines
// that are neither (comments, blank lines) are kept as they are by a write.
#pragma once

#include <cstdint>

namespace orva::ini {

// Copies the value of key in section into out (at most size - 1 characters,
// always terminated when size > 0); the default (null: empty) when the file,
// section or key is missing. Returns the number of characters copied.
std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* defaultValue, char* out, std::uint32_t size,
                                       const char* file);

// The leading decimal number of the value (an optional sign, then digits;
// 0 when there is none, saturated to the int range); the default only when
// the file, section or key is missing.
int GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                          const char* file);

// Sets key in section to value, keeping every other line of the file: a
// missing key is appended to its section, a missing section to the file, and
// a missing file is created. The file is replaced through a temporary file in
// the same folder and a rename. False when any argument is null or the file
// cannot be read or written.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* file);

// The system's file search for a profile file: fileName (a plain name) is
// looked for in the folder of the running program, then the current
// directory, then each folder of PATH, in that order. The full path of the
// first that exists is copied into out (at most size - 1 characters, always
// terminated when size > 0); the result is its length, or 0 when no folder
// holds the file or the path does not fit (the path's length + 1 then, as a
// size to ask again with).
std::uint32_t SearchProfileFile(const char* fileName, char* out, std::uint32_t size);

}  // namespace orva::ini
