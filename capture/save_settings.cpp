// Writing the session into its camera's section of the settings file.
#include <string>

#include "capture/app_fields.h"
#include "capture/camera_session.h"
#include "capture/settings_file.h"
#include "capture/settings_values.h"
#include "platform/ini/ini.h"
#include "tessmar_profile.h"

namespace orva::capture {

// Writes the session to the camera's section of the settings file, walking the profile's key
// tables in order: the three kinds of camera parameter first, then the application values taken
// from working_ and options_.
void CCameraSession::SaveSettings() {
    const std::string path = SettingsFilePath();
    const std::string section = SettingsSection();
    for (const profile::ParamKey& key : profile::kParamKeys)
        WriteParam(std::string(key.name).c_str(), key.key);
    for (const profile::ParamKey& key : profile::kParamS32Keys)
        WriteParamS32(std::string(key.name).c_str(), key.key);
    for (const profile::ParamKey& key : profile::kParam64Keys)
        WriteParam64(std::string(key.name).c_str(), key.key);
    for (const profile::AppKey& key : profile::kAppKeys) {
        // In this profile only allowForceMono is marked as not saved, so a save leaves that entry
        // of the file untouched.
        if (!key.saved) continue;
        const int value = AppFieldOf(working_, options_, key.value).Get();
        // A string_view need not end in a zero, so a temporary string supplies the C string for
        // the call.
        ini::WritePrivateProfileStringA(section.c_str(), std::string(key.name).c_str(),
                                        FormatSigned(value).c_str(), path.c_str());
    }
}

}  // namespace orva::capture
