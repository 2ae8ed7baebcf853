// Heap allocations of the whole program, counted by its replacement of
// operator new (allocation_counter.cpp, compiled into each program that shows
// that a path allocates nothing).
#pragma once

#include <cstdint>

namespace bench {

// Allocations since the program started.
std::uint64_t Allocations();
// Allocations of the calling thread since it started.
std::uint64_t ThreadAllocations();

}  // namespace bench
