// Reads the dynamic symbols and needed libraries of a shared library from its
// ELF file.
#pragma once

#include <set>
#include <string>

namespace orva::mgmt::testing {

// Names of every symbol the library exports: defined in it, not local, not
// hidden. Empty when the file is not a 64-bit ELF file with a dynamic symbol
// table.
std::set<std::string> ExportedSymbols(const std::string& path);

// Names of every symbol the library takes from other libraries (undefined in it).
std::set<std::string> UndefinedSymbols(const std::string& path);

// The libraries the file names in its NEEDED entries.
std::set<std::string> NeededLibraries(const std::string& path);

}  // namespace orva::mgmt::testing
