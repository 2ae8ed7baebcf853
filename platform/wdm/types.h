// The scalar types, counted strings and small records of the kernel driver
// model, under the names kernel drivers use. Records are our own and hold only
// the fields drivers read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orva::wdm {

using UCHAR = std::uint8_t;
using CHAR = char;
using CCHAR = std::int8_t;
using USHORT = std::uint16_t;
using CSHORT = std::int16_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using ULONG64 = std::uint64_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using SIZE_T = std::size_t;
using BOOLEAN = std::uint8_t;
using PVOID = void*;
using WCHAR = char16_t;
using PWCH = WCHAR*;
using ACCESS_MASK = ULONG;
using KPRIORITY = LONG;
using HANDLE = std::uint32_t;  // a 32-bit token of a process's handle table
using PHANDLE = HANDLE*;

inline constexpr BOOLEAN TRUE = 1;
inline constexpr BOOLEAN FALSE = 0;

struct LARGE_INTEGER {
    LONGLONG QuadPart = 0;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

// Counted wide string of 16-bit code units; Length and MaximumLength in bytes.
struct UNICODE_STRING {
    USHORT Length = 0;
    USHORT MaximumLength = 0;
    PWCH Buffer = nullptr;
};
using PUNICODE_STRING = UNICODE_STRING*;
using PCUNICODE_STRING = const UNICODE_STRING*;

// Points str at a terminated wide text (no copy).
void RtlInitUnicodeString(PUNICODE_STRING str, const WCHAR* text);
// Copies as much of source as fits into destination's buffer.
void RtlCopyUnicodeString(PUNICODE_STRING destination, PCUNICODE_STRING source);
// The text of str as UTF-16 (tests and diagnostics).
std::u16string ToU16(PCUNICODE_STRING str);
// Narrow form of a wide text for diagnostics (code units above 0x7F become '?').
std::string Narrow(std::u16string_view text);

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};
    friend bool operator==(const GUID&, const GUID&) = default;
};
using LPGUID = GUID*;
using LPCGUID = const GUID*;

// Processor mode of a request's originator and of handle look-ups.
enum KPROCESSOR_MODE : CCHAR { KernelMode = 0, UserMode = 1 };

// Access rights.
inline constexpr ACCESS_MASK SYNCHRONIZE = 0x00100000;
inline constexpr ACCESS_MASK EVENT_MODIFY_STATE = 0x0002;
inline constexpr ACCESS_MASK EVENT_ALL_ACCESS = 0x001F0003;
inline constexpr ACCESS_MASK THREAD_ALL_ACCESS = 0x001FFFFF;
inline constexpr ACCESS_MASK FILE_READ_DATA = 0x0001;
inline constexpr ACCESS_MASK FILE_WRITE_DATA = 0x0002;
inline constexpr ACCESS_MASK GENERIC_READ = 0x80000000;
inline constexpr ACCESS_MASK GENERIC_WRITE = 0x40000000;
inline constexpr ACCESS_MASK GENERIC_ALL = 0x10000000;

// A four-character pool tag as its bytes lie in memory: MakeTag("MPFW").
constexpr ULONG MakeTag(const char (&text)[5]) {
    return static_cast<ULONG>(static_cast<UCHAR>(text[0])) |
           static_cast<ULONG>(static_cast<UCHAR>(text[1])) << 8 |
           static_cast<ULONG>(static_cast<UCHAR>(text[2])) << 16 |
           static_cast<ULONG>(static_cast<UCHAR>(text[3])) << 24;
}
// The four characters of a tag.
std::string TagName(ULONG tag);

#define CONTAINING_RECORD(address, type, field) \
    (reinterpret_cast<type*>(reinterpret_cast<char*>(address) - offsetof(type, field)))

}  // namespace orva::wdm
