// What the sources of the simulated plug-in share: the size of a controller's
// entry table, the call record, the answers the test set, the integer
// parameters written, and the entry groups kept in files of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orva::sim::emplugin {

inline constexpr std::size_t kEntries = 512;
using EntrySlots = std::array<void*, kEntries>;

// Appends a call to the record the tests read.
void Record(const std::string& call);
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

// The entries of the CCD and shutter settings (clear cycles, shutter
// control, close-delay code, temperature set point): added to a table, and
// their state taken back to the defaults.
void AddParamEntries(EntrySlots& table);
void ResetParamEntries();

// Fills the acquisition entries of a controller's table of `count` slots.
void InstallAcquisitionEntries(void** table, std::size_t count);
// Forgets the acquisition block's state (frames, regions added, status, time).
void ResetAcquisition();

}  // namespace orva::sim::emplugin
