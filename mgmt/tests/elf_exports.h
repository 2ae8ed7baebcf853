// Reads the exported functions of a shared library from its ELF file.
#pragma once

#include <set>
#include <string>

namespace orva::mgmt::testing {

// Names of the functions the library exports with C linkage: defined, global
// (not weak), default or protected visibility, not C++-mangled. Empty when
// the file is not a 64-bit ELF file with a dynamic symbol table.
std::set<std::string> ExportedCFunctions(const std::string& path);

}  // namespace orva::mgmt::testing
