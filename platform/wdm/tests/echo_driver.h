// Test drivers on platform/wdm: a function driver ("Echo") and a filter above
// it ("EchoFilter"), serving hardware identity ORVA\ECHO. Their codes echo
// through each transfer method, pend a request with a cancel routine, set a
// user event referenced by handle, run a work item, a system thread and a
// timer, and build a request to the lower device.
#pragma once

#include <cstdint>

#include "platform/wdm/system.h"
#include "platform/wdm/wdm.h"

namespace orva::wdm::testing {

// {6A1C1E3B-8E51-4B5C-9A31-2C1F4E7D0B11}
inline constexpr GUID kEchoInterface{
    0x6A1C1E3B, 0x8E51, 0x4B5C, {0x9A, 0x31, 0x2C, 0x1F, 0x4E, 0x7D, 0x0B, 0x11}};

constexpr ULONG EchoCode(ULONG function, ULONG method, ULONG access = FILE_ANY_ACCESS) {
    return CTL_CODE(FILE_DEVICE_UNKNOWN, function, method, access);
}
inline constexpr ULONG kEchoBuffered = EchoCode(0x900, METHOD_BUFFERED);
inline constexpr ULONG kEchoInDirect = EchoCode(0x901, METHOD_IN_DIRECT);
inline constexpr ULONG kEchoOutDirect = EchoCode(0x902, METHOD_OUT_DIRECT);
inline constexpr ULONG kEchoNeither = EchoCode(0x903, METHOD_NEITHER);
inline constexpr ULONG kReadAccessOnly = EchoCode(0x904, METHOD_BUFFERED, FILE_READ_ACCESS);
// Pends with a cancel routine; completed by kCompletePended (input: the data).
inline constexpr ULONG kPend = EchoCode(0x905, METHOD_BUFFERED);
inline constexpr ULONG kCompletePended = EchoCode(0x906, METHOD_BUFFERED);
// Input: a u32 event handle of the caller; the driver references it and sets it.
inline constexpr ULONG kSetUserEvent = EchoCode(0x907, METHOD_BUFFERED);
// Queues the work item; output u32: runs so far (after this one ran).
inline constexpr ULONG kRunWorkItem = EchoCode(0x908, METHOD_BUFFERED);
// Input: i64 due time (100 ns); sets the timer.
inline constexpr ULONG kStartTimer = EchoCode(0x909, METHOD_BUFFERED);
// Output: u32 timer expiries, u32 thread ticks.
inline constexpr ULONG kCounters = EchoCode(0x90A, METHOD_BUFFERED);
// Waits 50 ms on an event nobody sets; output u32: 1 when it timed out.
inline constexpr ULONG kWaitTimeout = EchoCode(0x90B, METHOD_BUFFERED);
// Neither: locks the caller's output buffer and keeps it locked (kUnlock frees).
inline constexpr ULONG kLockAndKeep = EchoCode(0x90C, METHOD_NEITHER);
inline constexpr ULONG kUnlock = EchoCode(0x90D, METHOD_BUFFERED);
// Handled by the filter: builds kInternalEchoLater to the function driver,
// which pends it and completes it from a work item; output = input.
inline constexpr ULONG kFilterBuild = EchoCode(0x90E, METHOD_BUFFERED);
inline constexpr ULONG kInternalEchoLater = EchoCode(0x90F, METHOD_BUFFERED);
// Handled by the filter's completion routine: the routine keeps the IRP
// (STATUS_MORE_PROCESSING_REQUIRED) until ReleaseFilterHeldIrp.
inline constexpr ULONG kFilterHold = EchoCode(0x910, METHOD_BUFFERED);

// Input: u32 user address and u32 length of the caller's process (a
// contract's record word); the driver copies that memory into the output.
inline constexpr ULONG kCopyFromAddress = EchoCode(0x911, METHOD_BUFFERED);

// The WMI block of the Echo driver: one instance, a u32 debug level (item 1).
// {8C3E3A5D-AF73-4D7E-9C53-4E316F9F2D33}
inline constexpr GUID kEchoWmiBlock{
    0x8C3E3A5D, 0xAF73, 0x4D7E, {0x9C, 0x53, 0x4E, 0x31, 0x6F, 0x9F, 0x2D, 0x33}};

const DriverRegistration& EchoDriver();
const DriverRegistration& EchoFilterDriver();

// Completes the IRP the filter held (kFilterHold) again; false when none.
bool ReleaseFilterHeldIrp();

}  // namespace orva::wdm::testing
