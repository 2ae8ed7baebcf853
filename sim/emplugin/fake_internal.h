// What the parts of the simulated plug-in share: the call log, the answers
// the test set, the integer parameters written, and the acquisition block's
// entries and reset.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orva::sim::emplugin {

void RecordCall(const std::string& call);
std::int32_t AnswerOf(int entry);
// The last integer written to a parameter number through entry 9 (0 when none).
std::intptr_t IntegerOf(std::uint32_t param);
// The double value of a parameter number (entries 8 and 12; 0 when none).
double DoubleOf(std::uint32_t param);
void SetDoubleOf(std::uint32_t param, double value);
// Adds to the count the interrupt-count entry (382) answers.
void AddInterrupts(std::uint32_t count);
// The regions entry 168 reads back: first row, first column, last row, last
// column (from 1), serial and parallel binning.
void ClearRegions();
void AppendRegion(const std::array<std::int32_t, 6>& region);

// Fills the acquisition entries of a controller's table of `count` slots.
void InstallAcquisitionEntries(void** table, std::size_t count);
// Forgets the acquisition block's state (frames, regions added, status, time).
void ResetAcquisition();

}  // namespace orva::sim::emplugin
