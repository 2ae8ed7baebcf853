// What the sources of the simulated plug-in share: the size of a controller's
// entry table, the call record, and the entry groups kept in files of their
// own.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace orva::sim::emplugin {

inline constexpr std::size_t kEntries = 512;
using EntrySlots = std::array<void*, kEntries>;

// Appends a call to the record the tests read.
void Record(const std::string& call);

// The entries of the CCD and shutter settings (clear cycles, shutter
// control, close-delay code, temperature set point): added to a table, and
// their state taken back to the defaults.
void AddParamEntries(EntrySlots& table);
void ResetParamEntries();

}  // namespace orva::sim::emplugin
