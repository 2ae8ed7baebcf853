// The system's known folders that the product code builds paths from.
//
// The folder for program files shared between products ("common program
// files") is ORVA_COMMON_PROGRAM_FILES when that is an absolute path, else
// /opt/orva/common-files. Tests point it elsewhere with ScopedKnownFolder.
#pragma once

#include <string>

#include "platform/sys/override.h"

namespace orva::sys {

std::string CommonProgramFilesFolder();

class ScopedKnownFolder {
public:
    explicit ScopedKnownFolder(std::string commonProgramFiles);

private:
    ScopedOverride<std::string> scope_;
};

}  // namespace orva::sys
