/*
 * Builds the settings path anew on every call, from an override folder behind a mutex or, while
 * that is empty, the library's own folder.
 */
#include "capture/settings_file.h"

#include <utility>

#include "platform/dynlib/dynlib.h"
#include "platform/sys/checked_mutex.h"

namespace orva::capture {

namespace {

sys::CheckedMutex g_lock;
std::string g_testFolder GUARDED_BY(g_lock);

}  // namespace

std::string SettingsFilePath() {
    std::string folder;
    {
        // Only the copy needs the lock; the folder lookup runs outside it.
        sys::CheckedLock hold(g_lock);
        folder = g_testFolder;
    }
    if (folder.empty()) folder = dynlib::OwnFolder();
    return folder + "/settings.ini";
}

void SetSettingsFolderForTesting(std::string folder) {
    sys::CheckedLock hold(g_lock);
    g_testFolder = std::move(folder);
}

}  // namespace orva::capture
