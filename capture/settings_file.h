// Where the capture library keeps its settings file: "settings.ini" in the
// folder of the library itself (never the working directory).
#pragma once

#include <string>

namespace orva::capture {

std::string SettingsFilePath();

// Tests: keep the file in folder instead (empty: back to the library's folder).
void SetSettingsFolderForTesting(std::string folder);

}  // namespace orva::capture
