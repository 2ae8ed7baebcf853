/*
 * Keeps the priority in thread-local storage and the process class in one atomic, so no call needs
 * a lock and a thread reads back only its own priority.
 */
#include "platform/sys/priority.h"

#include <atomic>

namespace orva::sys {
namespace {

thread_local ThreadPriority tThreadPriority = ThreadPriority::Normal;
std::atomic<PriorityClass> gProcessClass{PriorityClass::Normal};

}  // namespace

void SetCurrentThreadPriority(ThreadPriority priority) { tThreadPriority = priority; }

ThreadPriority CurrentThreadPriority() { return tThreadPriority; }

void SetProcessPriorityClass(PriorityClass priorityClass) { gProcessClass.store(priorityClass); }

PriorityClass ProcessPriorityClass() { return gProcessClass.load(); }

}  // namespace orva::sys
