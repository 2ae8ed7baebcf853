// The data-description file of simulated FireWire set-ups (ORVA_SIM_CONFIG):
// sections [adapter], [camera] and [foreign] of key = value lines, described
// in README.md.
#pragma once

#include <string>
#include <string_view>

#include "sim/orvacam/setup.h"

namespace orva::sim::orvacam {

bool ParseConfig(std::string_view text, SimConfig& out, std::string& error);
bool LoadConfigFile(const std::string& path, SimConfig& out, std::string& error);

// ORVA_SIM_CONFIG when set (an unreadable or invalid file is an error),
// else the built-in default.
bool ConfigFromEnvironment(SimConfig& out, std::string& error);

}  // namespace orva::sim::orvacam
