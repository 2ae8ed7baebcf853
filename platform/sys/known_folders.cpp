/*
 * Finds the common program files folder by asking the test override first, then the environment,
 * then the built-in default.
 */
#include "platform/sys/known_folders.h"

#include <cstdlib>

namespace orva::sys {
namespace {

constexpr const char* kDefaultCommonProgramFiles = "/opt/orva/common-files";

Override<std::string>& FolderOverride() {
    static Override<std::string> slot;
    return slot;
}

}  // namespace

std::string CommonProgramFilesFolder() {
    if (auto folder = FolderOverride().Current()) return *folder;
    const char* configured = std::getenv("ORVA_COMMON_PROGRAM_FILES");
    // A relative or empty value is passed over, so the default applies.
    if (configured != nullptr && configured[0] == '/') return configured;
    return kDefaultCommonProgramFiles;
}

ScopedKnownFolder::ScopedKnownFolder(std::string commonProgramFiles)
    : scope_(FolderOverride(), std::move(commonProgramFiles)) {}

}  // namespace orva::sys
