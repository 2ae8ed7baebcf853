// Thread priorities and the process priority class.
//
// The platform the suite came from lets a process raise a thread to
// time-critical priority and switch the whole process to the real-time class.
// Linux grants real-time scheduling only to privileged processes, so this
// stand-in keeps what was asked for as state that callers and tests can read;
// it never changes how the system schedules the process.
#pragma once

namespace orva::sys {

enum class ThreadPriority { Normal, TimeCritical };
enum class PriorityClass { Normal, High, RealTime };

// The calling thread's priority (Normal for a thread that never set one).
void SetCurrentThreadPriority(ThreadPriority priority);
ThreadPriority CurrentThreadPriority();

// The class of the whole process (Normal at start).
void SetProcessPriorityClass(PriorityClass priorityClass);
PriorityClass ProcessPriorityClass();

}  // namespace orva::sys
