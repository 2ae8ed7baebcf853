// Critical-section wrappers of the capture library: a recursive lock that the
// owning thread may take again, with the compiler-checked lock rules.
#pragma once

#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"

namespace orva::capture {

using CriticalSection = sys::CheckedRecursiveMutex;

// The lock is ready when constructed and freed when destroyed; these two stay
// for the callers that pair them with the object's life.
inline void InitLock(CriticalSection&) {}
inline void DeleteLock(CriticalSection&) {}
inline void Lock(CriticalSection& section) ACQUIRE(section) { section.lock(); }
inline void Unlock(CriticalSection& section) RELEASE(section) { section.unlock(); }

}  // namespace orva::capture
