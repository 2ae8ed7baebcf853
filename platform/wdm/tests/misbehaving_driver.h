// A small driver for each rule the stand-in checks: every code (and power
// mode) of the "Bad" driver (hardware identity ORVA\BAD) breaks one rule once.
#pragma once

#include <atomic>

#include "platform/wdm/system.h"
#include "platform/wdm/wdm.h"

namespace orva::wdm::testing {

constexpr ULONG BadCode(ULONG function, ULONG method = METHOD_BUFFERED) {
    return CTL_CODE(FILE_DEVICE_UNKNOWN, function, method, FILE_ANY_ACCESS);
}
inline constexpr ULONG kBadLeakPool = BadCode(0xA00);
inline constexpr ULONG kBadFreeLockedMdl = BadCode(0xA01);
inline constexpr ULONG kBadCompleteTwice = BadCode(0xA02);
inline constexpr ULONG kBadCompleteWithCancelRoutine = BadCode(0xA03);
inline constexpr ULONG kBadWaitAtDispatch = BadCode(0xA04);
inline constexpr ULONG kBadLockOrder = BadCode(0xA05);
inline constexpr ULONG kBadPendingWithoutMark = BadCode(0xA06);
inline constexpr ULONG kBadSendPastLastLocation = BadCode(0xA07);
inline constexpr ULONG kBadFreeIrpWhileHeld = BadCode(0xA08);
inline constexpr ULONG kBadLockAndKeep = BadCode(0xA09, METHOD_NEITHER);
inline constexpr ULONG kBadUnlock = BadCode(0xA0A);
inline constexpr ULONG kBadSpinLockTwice = BadCode(0xA0B);
inline constexpr ULONG kBadPoolWrongTag = BadCode(0xA0C);
inline constexpr ULONG kBadPagedPoolAtDispatch = BadCode(0xA0D);

// {7B2D2F4C-9F62-4C6D-8B42-3D205F8E1C22}
inline constexpr GUID kBadInterface{
    0x7B2D2F4C, 0x9F62, 0x4C6D, {0x8B, 0x42, 0x3D, 0x20, 0x5F, 0x8E, 0x1C, 0x22}};

// How the Bad driver treats the next power request it sees.
enum class BadPower { Good, SkipStartNext, StartNextTwice };
extern std::atomic<BadPower> gBadPower;

const DriverRegistration& BadDriver();

}  // namespace orva::wdm::testing
