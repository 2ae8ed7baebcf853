// NTSTATUS values the drivers and the stand-in use.
#pragma once

#include <cstdint>

namespace orva::wdm {

using NTSTATUS = std::int32_t;

// The sign bit decides, so informational codes pass as well as success: STATUS_PENDING (0x103) is
// accepted, while the warning STATUS_BUFFER_OVERFLOW (0x80000005) is negative and is not.
constexpr bool NT_SUCCESS(NTSTATUS status) { return status >= 0; }
// The top two bits hold the severity: 0 success, 1 informational, 2 warning, 3 error. The cast to
// unsigned matters, because shifting a negative value right would copy the sign bit, and
// 0xC0000001 would give -1 instead of 3.
constexpr bool NT_INFORMATION(NTSTATUS status) {
    return (static_cast<std::uint32_t>(status) >> 30) == 1;
}
// Narrower than !NT_SUCCESS: the warning STATUS_NO_MORE_ENTRIES (0x8000001A) shifts to 2, so it
// fails both tests.
constexpr bool NT_ERROR(NTSTATUS status) { return (static_cast<std::uint32_t>(status) >> 30) == 3; }

// Codes from 0x80000000 up do not fit a positive 32-bit integer, so the cast keeps the bits and
// the value turns negative: 0xC0000001 becomes -1073741823. NT_SUCCESS relies on that sign.
constexpr NTSTATUS Status(std::uint32_t value) { return static_cast<NTSTATUS>(value); }

inline constexpr NTSTATUS STATUS_SUCCESS = 0;
// Equal to STATUS_SUCCESS, so the two cannot both be case labels of one switch.
inline constexpr NTSTATUS STATUS_WAIT_0 = 0;
// Not negative, so NT_SUCCESS accepts it; a caller must compare with this value to notice that
// time ran out.
inline constexpr NTSTATUS STATUS_TIMEOUT = 0x00000102;
inline constexpr NTSTATUS STATUS_PENDING = 0x00000103;
inline constexpr NTSTATUS STATUS_MORE_ENTRIES = 0x00000105;
inline constexpr NTSTATUS STATUS_BUFFER_OVERFLOW = Status(0x80000005);
inline constexpr NTSTATUS STATUS_NO_MORE_ENTRIES = Status(0x8000001A);
inline constexpr NTSTATUS STATUS_UNSUCCESSFUL = Status(0xC0000001);
inline constexpr NTSTATUS STATUS_NOT_IMPLEMENTED = Status(0xC0000002);
inline constexpr NTSTATUS STATUS_INFO_LENGTH_MISMATCH = Status(0xC0000004);
inline constexpr NTSTATUS STATUS_ACCESS_VIOLATION = Status(0xC0000005);
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = Status(0xC0000008);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = Status(0xC000000D);
inline constexpr NTSTATUS STATUS_NO_SUCH_DEVICE = Status(0xC000000E);
inline constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = Status(0xC0000010);
inline constexpr NTSTATUS STATUS_END_OF_FILE = Status(0xC0000011);
inline constexpr NTSTATUS STATUS_NO_MEMORY = Status(0xC0000017);
inline constexpr NTSTATUS STATUS_ACCESS_DENIED = Status(0xC0000022);
inline constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = Status(0xC0000023);
inline constexpr NTSTATUS STATUS_OBJECT_TYPE_MISMATCH = Status(0xC0000024);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = Status(0xC0000034);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = Status(0xC0000035);
inline constexpr NTSTATUS STATUS_SHARING_VIOLATION = Status(0xC0000043);
inline constexpr NTSTATUS STATUS_DELETE_PENDING = Status(0xC0000056);
inline constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = Status(0xC000009A);
inline constexpr NTSTATUS STATUS_DEVICE_NOT_READY = Status(0xC00000A3);
inline constexpr NTSTATUS STATUS_IO_TIMEOUT = Status(0xC00000B5);
inline constexpr NTSTATUS STATUS_NOT_SUPPORTED = Status(0xC00000BB);
inline constexpr NTSTATUS STATUS_INVALID_DEVICE_STATE = Status(0xC0000184);
inline constexpr NTSTATUS STATUS_CANCELLED = Status(0xC0000120);
inline constexpr NTSTATUS STATUS_FILE_CLOSED = Status(0xC0000128);
inline constexpr NTSTATUS STATUS_DEVICE_REMOVED = Status(0xC00002B6);
inline constexpr NTSTATUS STATUS_WMI_GUID_NOT_FOUND = Status(0xC0000295);
inline constexpr NTSTATUS STATUS_WMI_INSTANCE_NOT_FOUND = Status(0xC0000296);
inline constexpr NTSTATUS STATUS_WMI_ITEMID_NOT_FOUND = Status(0xC0000297);
inline constexpr NTSTATUS STATUS_WMI_READ_ONLY = Status(0xC00002C6);
inline constexpr NTSTATUS STATUS_WMI_SET_FAILURE = Status(0xC00002C7);
// Returned by a completion routine that keeps the request (stops the walk).
inline constexpr NTSTATUS STATUS_MORE_PROCESSING_REQUIRED = Status(0xC0000016);

}  // namespace orva::wdm
