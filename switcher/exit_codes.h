// The switcher's exit codes. A Linux parent sees an exit code modulo 256, so
// kExitPackageFailed (-1) arrives there as 255.
#pragma once

namespace orva::switcher {

inline constexpr int kExitDone = 0;          // work done, nothing to do, or elevated copy started
inline constexpr int kExitUsage = 1;         // no known action, or no application framework
inline constexpr int kExitSwitchNeeded = 2;  // "/onlycheck": a switch is needed
inline constexpr int kExitNothingToDo = 3;   // "/onlycheck": nothing to do
inline constexpr int kExitWorkFailed = 4;    // a move, package step or enumeration failed
inline constexpr int kExitLockNotTaken = 5;  // another run held the lock for 60 s; nothing changed
inline constexpr int kExitRelaunchFailed = 6;  // the elevated copy could not be started
inline constexpr int kExitPackageFailed = -1;  // "/loadub /always": a package step failed

}  // namespace orva::switcher
