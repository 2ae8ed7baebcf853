// Runs of the FireWire driver switcher "Tolvane", which moves host
// controllers between the system's 1394 driver and the FireAPI driver.
//
// A switch is two runs: a check ("/loadub /onlycheck" or "/unloadub
// /onlycheck", verb "open") that exits with 2 when a move is needed, and only
// then the move itself ("/loadub" or "/unloadub") with the verb the process's
// rights call for. Each run is waited for, but never longer than
// kSwitcherRunTimeoutMillis: a switcher that hangs must not hang the driver.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/os_facts.h"

namespace hal {

enum class SwitchDirection { Load, Unload };

// Ten minutes: far beyond a real switch (the switcher itself waits at most
// 60 seconds for another switcher run), yet bounded.
inline constexpr std::uint64_t kSwitcherRunTimeoutMillis = 10 * 60 * 1000;

// The check run's exit code that asks for the move.
inline constexpr std::uint32_t kSwitchNeeded = 2;

// The switcher's fixed path: the common program files folder followed by
// "/Corvanta/Tolvane.exe".
std::string SwitcherPath();

// "open" when the process may switch drivers itself, else "runas" (ask for
// elevation). NT 6.0 goes by the token's elevation (a failed query counts as
// not elevated); every other version by membership of Administrators.
const char* MoveVerb(const orva::sys::OsFacts& facts);

// The check run and, on exit code kSwitchNeeded, the move. A switcher that
// cannot be started, ends with another code or exceeds the time-out ends the
// switch.
void RunSwitcher(SwitchDirection direction);

}  // namespace hal
