/*
 * Joins the common program files folder and a tail, and hands the path out only when it fits.
 */
#include "switcher/paths.h"

#include "platform/sys/known_folders.h"

namespace orva::switcher {

bool InfPath(const char* tail, std::string& out) {
    std::string path = sys::CommonProgramFilesFolder() + tail;
    out.clear();
    if (path.size() >= kPathBuffer) return false;
    out = std::move(path);
    return true;
}

}  // namespace orva::switcher
